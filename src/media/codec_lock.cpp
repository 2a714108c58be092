/*
 * Locks one process-wide mutex: plainly on most threads, but by polling on a thread with a wait
 * step, which runs before each 1 ms sleep.
 */
#include "media/codec_lock.h"

#include <chrono>
#include <thread>

namespace ombrel {
namespace {

thread_local void (*waitStep)() = nullptr;

}  // namespace

void CodecMutex::lock() {
  if (waitStep == nullptr) {
    mutex_.lock();
    return;
  }
  while (!mutex_.try_lock()) {
    waitStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

CodecMutex& CodecLock() {
  static CodecMutex lock;
  return lock;
}

void SetCodecLockWaitStep(void (*step)()) { waitStep = step; }

}  // namespace ombrel
