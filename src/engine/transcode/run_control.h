// Stop and pause requests for a running conversion: written by the thread
// that controls the task, read by the worker at its check points.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ombrel {

class RunControl {
 public:
  // Clears both requests before a run.
  void Reset();
  // Stop also ends a pause.
  void RequestStop();
  void SetPauseRequested(bool paused);

  bool StopRequested() const { return stopRequested_.load(); }
  bool PauseRequested() const { return pauseRequested_.load(); }

  // Returns at once unless a pause is requested; then waits, using no
  // processor time and holding no other lock, until resumed or stopped.
  void WaitWhilePaused();

 private:
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> pauseRequested_{false};
  std::mutex mutex_;
  std::condition_variable resumed_;
};

}  // namespace ombrel
