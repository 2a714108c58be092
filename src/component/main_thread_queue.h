// Calls handed from other threads to the main thread (the thread of the
// QCoreApplication). A thread that hands a call waits until the main thread
// has run it; the main thread runs handed calls from its event loop and
// while it waits for another thread (WaitOnMainThread), so no wait between
// the two can deadlock. Never hold a lock while handing a call.
#pragma once

#include <functional>

namespace ombrel {

bool IsMainThread();

// Runs call on the main thread and returns when it has run; on the main
// thread itself, runs it at once.
void Synchronize(const std::function<void()>& call);

// Runs every call handed so far (main thread only).
void CheckSynchronize();

// Main thread: runs handed calls until done() holds. done is checked after
// each call and whenever WakeMainThread is called.
void WaitOnMainThread(const std::function<bool()>& done);

// Makes a WaitOnMainThread check its condition again (any thread).
void WakeMainThread();

}  // namespace ombrel
