// The downmix's peak limiter: nothing leaves it above its ceiling, sound
// below the ceiling leaves unchanged (only later, by the look-ahead), the
// gain comes back once a peak has passed, and every sample taken leaves it.
#include "engine/transcode/peak_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ombrel {
namespace {

constexpr int kRate = 48000;
constexpr float kCeiling = 0.891f;

// Stereo: a 1 kHz sine of amplitude in the left channel, of half that in
// the right, from the start on for seconds.
std::vector<std::vector<float>> Sine(double amplitude, double seconds) {
  const auto count = static_cast<size_t>(seconds * kRate);
  std::vector<std::vector<float>> planes(2, std::vector<float>(count));
  for (size_t i = 0; i < count; ++i) {
    const double value = amplitude * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
    planes[0][i] = static_cast<float>(value);
    planes[1][i] = static_cast<float>(value / 2);
  }
  return planes;
}

// Everything the limiter lets out for planes given in blocks of 1000.
std::vector<std::vector<float>> Limited(std::vector<std::vector<float>> planes) {
  PeakLimiter limiter(2, kRate, kCeiling);
  std::vector<std::vector<float>> out(2);
  const size_t count = planes[0].size();
  std::vector<float> block[2];
  for (size_t from = 0; from <= count; from += 1000) {
    const size_t size = std::min<size_t>(1000, count - from);
    const bool last = from + 1000 > count;
    for (int c = 0; c < 2; ++c) {
      block[c].assign(planes[c].begin() + from, planes[c].begin() + from + size);
      block[c].resize(size + limiter.LookAhead());
    }
    float* pointers[] = {block[0].data(), block[1].data()};
    int written = limiter.Process(pointers, static_cast<int>(size));
    if (last) {
      float* rest[] = {block[0].data() + written, block[1].data() + written};
      written += limiter.Drain(rest);
    }
    for (int c = 0; c < 2; ++c)
      out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + written);
  }
  return out;
}

float Peak(const std::vector<float>& samples, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i)
    peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

TEST(PeakLimiterTest, HoldsPeaksUnderTheCeilingAndLeavesQuietSoundAlone) {
  const struct {
    const char* what;
    double amplitude;
  } cases[] = {{"quiet", 0.5}, {"just under", 0.89}, {"above", 1.2}, {"far above", 4.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto input = Sine(c.amplitude, 0.5);
    const auto output = Limited(input);
    ASSERT_EQ(output[0].size(), input[0].size());
    EXPECT_LE(Peak(output[0], 0, output[0].size()), kCeiling);
    if (c.amplitude < kCeiling) {
      // Unchanged: the look-ahead delays it, but the first sample let out
      // is the first taken.
      ASSERT_EQ(output, input);
    } else {
      // Both channels by the same gain, to the ceiling and not far below.
      const size_t middle = output[0].size() / 2;
      EXPECT_GT(Peak(output[0], middle, middle + kRate / 100), kCeiling * 0.95f);
      EXPECT_NEAR(Peak(output[1], middle, middle + kRate / 100) * 2,
                  Peak(output[0], middle, middle + kRate / 100), 1e-3);
    }
  }
}

TEST(PeakLimiterTest, TheGainComesBackAfterAPeak) {
  auto input = Sine(0.5, 1.0);
  // A 10 ms burst four times as loud at 0.2 s.
  for (int c = 0; c < 2; ++c) {
    for (size_t i = kRate / 5; i < kRate / 5 + kRate / 100; ++i) input[c][i] *= 4;
  }
  const auto output = Limited(input);
  EXPECT_LE(Peak(output[0], 0, output[0].size()), kCeiling);
  // Before the burst and half a second after it, the sound is as it was.
  EXPECT_NEAR(Peak(output[0], kRate / 20, kRate / 10), 0.5, 0.01);
  EXPECT_NEAR(Peak(output[0], kRate * 3 / 4, kRate * 9 / 10), 0.5, 0.01);
}

}  // namespace
}  // namespace ombrel
