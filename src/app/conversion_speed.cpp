/*
 * Turns progress reports into a smoothed speed and an estimate of the time left. Report compares
 * each report with the one before; Begin and Pause move the clock so that paused time stays out of
 * the samples.
 */
#include "app/conversion_speed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ombrel {
namespace {

// Weight of each new sample, per second it covers: a report every half
// second moves the estimate by about a fifth.
constexpr double kWeightPerSecond = 0.4;

}  // namespace

void ConversionSpeed::Begin(int64_t nowMs) {
  running_ = true;
  lastClockMs_ = nowMs;
}

void ConversionSpeed::Pause(int64_t nowMs) {
  if (!running_) return;
  convertingMs_ += std::max<int64_t>(0, nowMs - lastClockMs_);
  running_ = false;
}

void ConversionSpeed::Report(int64_t nowMs, int64_t doneMs) {
  // A report without Begin only starts the clock: the time spent is then zero, so no sample is
  // taken.
  if (!running_) Begin(nowMs);
  const int64_t spentMs = nowMs - lastClockMs_;
  if (spentMs <= 0) return;
  const double sample = static_cast<double>(std::max<int64_t>(0, doneMs - lastDoneMs_)) /
                        static_cast<double>(spentMs);
  if (!measured_) {
    smoothed_ = sample;
    measured_ = true;
  } else {
    // A report after 500 ms weighs 0.4 * 0.5 = 0.2, so a sample of 3.0 moves a speed of 2.0 to
    // 2.2. The cap, reached at 2500 ms, keeps a long gap from overshooting the sample.
    const double weight = std::min(1.0, kWeightPerSecond * static_cast<double>(spentMs) / 1000.0);
    smoothed_ += weight * (sample - smoothed_);
  }
  convertingMs_ += spentMs;
  lastClockMs_ = nowMs;
  // Never moves back, so media reported twice is not counted twice.
  lastDoneMs_ = std::max(lastDoneMs_, doneMs);
}

std::optional<double> ConversionSpeed::Speed() const {
  if (!measured_ || convertingMs_ < kSettleMs) return std::nullopt;
  return smoothed_;
}

std::optional<int64_t> ConversionSpeed::SecondsFor(int64_t remainingMs) const {
  const std::optional<double> speed = Speed();
  if (!speed || *speed <= 0) return std::nullopt;
  // Rounded up: 61000 ms of media at speed 2.5 takes 24.4 seconds and is told as 25.
  const double seconds = static_cast<double>(std::max<int64_t>(0, remainingMs)) / *speed / 1000.0;
  return static_cast<int64_t>(std::ceil(seconds));
}

std::string SpeedText(std::optional<double> speed) {
  if (!speed) return {};
  char text[32];
  std::snprintf(text, sizeof text, *speed < 10 ? "%.1fx" : "%.0fx", *speed);
  return text;
}

}  // namespace ombrel
