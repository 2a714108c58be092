// How fast a conversion goes and how long it has left, from its progress
// reports: the media time written against the wall-clock time spent
// converting (time paused does not count). The speed is smoothed, so that
// the time left does not jump from report to report, and is told only
// after a few seconds of converting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ombrel {

class ConversionSpeed {
 public:
  // Seconds of converting before the speed is told.
  static constexpr int64_t kSettleMs = 3000;

  // The conversion begins (or resumes) at nowMs on a steady clock.
  void Begin(int64_t nowMs);
  // It pauses at nowMs: the time until the next Begin does not count.
  void Pause(int64_t nowMs);
  // A report at nowMs: doneMs of media written so far.
  void Report(int64_t nowMs, int64_t doneMs);

  // Media seconds per second of converting; none before kSettleMs.
  std::optional<double> Speed() const;
  // Seconds until remainingMs more of media are written at Speed(); none
  // while the speed is unknown or zero.
  std::optional<int64_t> SecondsFor(int64_t remainingMs) const;

 private:
  bool running_ = false;
  int64_t lastClockMs_ = 0;  // the clock at the last report or begin
  int64_t lastDoneMs_ = 0;
  int64_t convertingMs_ = 0;  // time spent converting so far
  double smoothed_ = 0;       // media ms per converting ms
  bool measured_ = false;
};

// "2.4x" for a speed of 2.4 times real time (one decimal below 10, none
// above); empty for none.
std::string SpeedText(std::optional<double> speed);

}  // namespace ombrel
