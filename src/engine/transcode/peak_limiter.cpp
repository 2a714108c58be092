#include "engine/transcode/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ombrel {
namespace {

constexpr double kLookAheadSeconds = 0.005;
constexpr double kReleaseSeconds = 0.05;  // time constant of the way back to unity

}  // namespace

// The gain a sample leaves with is the mean of the window's lowest needed
// gains over the window before it. Each of those lowest gains covers the
// leaving sample, so each is no higher than what that sample needs, and so
// is their mean: the ramp down ends at the peak, never after it.
PeakLimiter::PeakLimiter(int channels, int sampleRate, float ceiling)
    : channels_(channels),
      lookAhead_(std::max(1, static_cast<int>(std::lround(sampleRate * kLookAheadSeconds)))),
      ceiling_(ceiling),
      releaseStep_(1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate))),
      delayed_(static_cast<size_t>(channels) * lookAhead_, 0.0f),
      lowest_(lookAhead_ + 1),
      ramp_(lookAhead_ + 1, 1.0),
      rampSum_(lookAhead_ + 1) {}

double PeakLimiter::NextGain(float peak) {
  const double needed = peak > ceiling_ ? ceiling_ / peak : 1.0;
  const int window = lookAhead_ + 1;
  const auto at = [&](int offset) -> WindowEntry& {
    return lowest_[(lowestFront_ + offset) % window];
  };
  // Entries needing no less than this sample leave the queue: this one
  // outlasts them in the window.
  while (lowestCount_ > 0 && at(lowestCount_ - 1).gain >= needed) --lowestCount_;
  if (lowestCount_ > 0 && at(0).sample <= taken_ - window) {
    lowestFront_ = (lowestFront_ + 1) % window;
    --lowestCount_;
  }
  at(lowestCount_++) = {taken_, needed};
  envelope_ = std::min(at(0).gain, envelope_ + (1.0 - envelope_) * releaseStep_);
  rampSum_ += envelope_ - ramp_[rampPosition_];
  ramp_[rampPosition_] = envelope_;
  rampPosition_ = (rampPosition_ + 1) % window;
  // Summed afresh once round the window, so that rounding never builds up
  // (and unity stays exactly unity).
  if (rampPosition_ == 0) rampSum_ = std::accumulate(ramp_.begin(), ramp_.end(), 0.0);
  return rampSum_ / window;
}

int PeakLimiter::Process(float* const* planes, int count) {
  int written = 0;
  for (int index = 0; index < count; ++index) {
    float peak = 0.0f;
    for (int channel = 0; channel < channels_; ++channel) {
      peak = std::max(peak, std::fabs(planes[channel][index]));
    }
    const auto gain = static_cast<float>(NextGain(peak));
    const bool full = taken_ >= lookAhead_;
    ++taken_;
    for (int channel = 0; channel < channels_; ++channel) {
      float& held = delayed_[static_cast<size_t>(channel) * lookAhead_ + delayPosition_];
      const float leaving = held;
      held = planes[channel][index];
      if (full) planes[channel][written] = std::clamp(leaving * gain, -ceiling_, ceiling_);
    }
    delayPosition_ = (delayPosition_ + 1) % lookAhead_;
    if (full) ++written;
  }
  return written;
}

int PeakLimiter::Drain(float* const* planes) {
  for (int channel = 0; channel < channels_; ++channel) {
    std::fill_n(planes[channel], lookAhead_, 0.0f);
  }
  return Process(planes, lookAhead_);
}

int PeakLimiter::HeldSamples() const {
  return static_cast<int>(std::min<int64_t>(taken_, lookAhead_));
}

}  // namespace ombrel
