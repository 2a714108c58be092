/*
 * Changes both flags under the mutex and notifies after releasing it, so that a worker between
 * testing its condition and falling asleep in WaitWhilePaused cannot miss a resume or a stop.
 */
#include "engine/transcode/run_control.h"

namespace ombrel {

void RunControl::Reset() {
  std::lock_guard lock(mutex_);
  stopRequested_ = false;
  pauseRequested_ = false;
}

void RunControl::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    pauseRequested_ = false;
  }
  resumed_.notify_all();
}

void RunControl::SetPauseRequested(bool paused) {
  {
    std::lock_guard lock(mutex_);
    pauseRequested_ = paused;
  }
  if (!paused) resumed_.notify_all();
}

void RunControl::WaitWhilePaused() {
  // The atomic flag lets an unpaused worker pass without taking the mutex.
  if (!pauseRequested_.load()) return;
  std::unique_lock lock(mutex_);
  resumed_.wait(lock, [this] { return !pauseRequested_.load() || stopRequested_.load(); });
}

}  // namespace ombrel
