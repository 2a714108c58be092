// Sound with more or fewer channels than the output: 5.1 mixed down to
// stereo keeps every channel audible at the usual levels (centre and
// surrounds at -3 dB beside the fronts, no low-frequency channel) without
// clipping, whatever sample format the encoder takes; mono spread over two
// channels is not louder than it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "fixture_catalogue.h"
#include "support/audio_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Amplitude of the tone at hz in the middle half of the sound.
double ToneAmplitude(const testing::DecodedAudio& audio, double hz) {
  const size_t from = audio.samples.size() / 4;
  const size_t to = audio.samples.size() * 3 / 4;
  double real = 0;
  double imaginary = 0;
  for (size_t i = from; i < to; ++i) {
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / audio.sampleRate;
    real += audio.samples[i] * std::cos(phase);
    imaginary += audio.samples[i] * std::sin(phase);
  }
  return 2 * std::hypot(real, imaginary) / static_cast<double>(to - from);
}

float Peak(const testing::DecodedAudio& audio) {
  float peak = 0;
  for (const float sample : audio.samples) peak = std::max(peak, std::fabs(sample));
  return peak;
}

using SoundMixingTest = testing::TranscodeTest;

// Tones of kSurround51: front left, front right, centre, low frequency,
// surround left, surround right.
TEST_F(SoundMixingTest, FiveOneMixedToStereoKeepsEveryChannelAndDoesNotClip) {
  const auto& tone = fixtures::kSurroundToneHz;
  const struct {
    const char* file;
    const char* options;  // float samples (AAC) and 16-bit ones (MP2)
  } cases[] = {
      {"stereo.m4a", "vn\nacodec=aac\nab=192k\nar=48000\nac=2"},
      {"stereo.mp2", "vn\nacodec=mp2\nab=224k\nar=48000\nac=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path output = folder / c.file;
    ASSERT_EQ(Convert(fixtures::kSurround51, "", output, c.options), "");
    const testing::DecodedAudio left = testing::DecodeAudioChannel(output, -1, 0);
    const testing::DecodedAudio right = testing::DecodeAudioChannel(output, -1, 1);
    EXPECT_LT(std::max(Peak(left), Peak(right)), 1.0f);
    const double front = ToneAmplitude(left, tone[0]);
    EXPECT_GT(front, 0.1);
    EXPECT_NEAR(ToneAmplitude(right, tone[1]) / front, 1.0, 0.1);
    // The centre in both at -3 dB, each surround on its side at -3 dB.
    for (const testing::DecodedAudio* side : {&left, &right}) {
      EXPECT_NEAR(ToneAmplitude(*side, tone[2]) / front, std::numbers::sqrt2 / 2, 0.1);
    }
    EXPECT_NEAR(ToneAmplitude(left, tone[4]) / front, std::numbers::sqrt2 / 2, 0.1);
    EXPECT_NEAR(ToneAmplitude(right, tone[5]) / front, std::numbers::sqrt2 / 2, 0.1);
    // Nothing of a side in the other.
    EXPECT_LT(ToneAmplitude(right, tone[0]), 0.02);
    EXPECT_LT(ToneAmplitude(left, tone[5]), 0.02);
    fs::remove(output);
  }
}

TEST_F(SoundMixingTest, MonoSpreadOverStereoIsNotLouder) {
  const fs::path output = folder / "stereo.m4a";
  ASSERT_EQ(Convert(fixtures::kMonoTone, "", output, "vn\nacodec=aac\nab=128k\nac=2"), "");
  for (const int channel : {0, 1}) {
    const testing::DecodedAudio sound = testing::DecodeAudioChannel(output, -1, channel);
    EXPECT_EQ(sound.channels, 2);
    const double amplitude = ToneAmplitude(sound, fixtures::kMonoToneHz);
    EXPECT_GT(amplitude, 0.25);
    EXPECT_LE(amplitude, fixtures::kLoudToneAmplitude * 1.02);
  }
}

}  // namespace
}  // namespace ombrel
