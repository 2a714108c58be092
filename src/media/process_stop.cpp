#include "media/process_stop.h"

#include <atomic>

namespace ombrel {
namespace {

// Written by a signal handler: it must never take a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<bool> processStop{false};

}  // namespace

void RequestProcessStop() noexcept { processStop.store(true); }

bool ProcessStopRequested() noexcept { return processStop.load(); }

}  // namespace ombrel
