// How long a worker asked to stop waits for its conversion to end. The
// engine sees a stop between packets; a conversion stuck inside a library
// (an encoder or a frame-hook module that never returns) never sees it, and
// the worker then ends without it, as a stopped one.
#pragma once

#include <chrono>

namespace ombrel::cli {

// For tests: the grace in seconds (a decimal number), instead of 30.
inline constexpr char kStopGraceVariable[] = "OMBREL_WORKER_STOP_GRACE_SECONDS";

// Long enough for an encoder to give out the pictures it holds back, at the
// largest sizes.
inline constexpr std::chrono::milliseconds kStopGrace{30'000};

// kStopGrace, or the test's grace when one is set.
std::chrono::milliseconds StopGrace();

}  // namespace ombrel::cli
