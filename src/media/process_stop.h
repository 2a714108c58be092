// A stop of the whole process (Ctrl-C, SIGTERM), for the thread that is
// busy opening an input and so cannot run the event loop that would pass a
// stop on to it: the signal handler requests it, every input that is being
// opened gives up.
#pragma once

namespace ombrel {

// Async-signal-safe: a store to a lock-free atomic flag. Stays requested.
void RequestProcessStop() noexcept;
bool ProcessStopRequested() noexcept;

}  // namespace ombrel
