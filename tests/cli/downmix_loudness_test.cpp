// 5.1 sound mixed down to stereo by the presets that make stereo is about as
// loud as its source (within 2 LU, as EBU R128 measures it): the fronts stay
// at unity, centre and surrounds come in at -3 dB, and a limiter lowers only
// the peaks that would clip, so nothing reaches full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/audio_analysis.h"
#include "support/bound_libraries.h"
#include "support/loudness.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr double kMostLuBelowSource = 2.0;
// EBU R128's highest true peak: -1 dBFS.
constexpr double kHighestPeakDb = -1.0;

// dB a limiter may take off the downmix of tones of that amplitude in every
// channel: a side's sum (its front, and centre and surround at -3 dB) held
// to the highest peak R128 allows.
double PeakReductionDb(double amplitude) {
  const double sidePeak = amplitude * (1.0 + std::numbers::sqrt2);
  return std::max(0.0, 20.0 * std::log10(sidePeak) - kHighestPeakDb);
}

float Peak(const fs::path& file, int channels) {
  float peak = 0;
  for (int channel = 0; channel < channels; ++channel) {
    for (const float sample : DecodeAudioChannel(file, -1, channel).samples) {
      peak = std::max(peak, std::fabs(sample));
    }
  }
  return peak;
}

using DownmixLoudnessTest = BoundLibrariesTest;

TEST_F(DownmixLoudnessTest, FiveOneToStereoKeepsItsLoudnessAndDoesNotClip) {
  CliSandbox sandbox;
  const char* presets[] = {"Audio only: AAC", "Audio only: MP3", "Audio only: Opus",
                           "Audio only: WAV", "MP4 H.264 (constant"};
  const struct {
    const char* fixture;
    double amplitude;  // of the tone in each channel
  } sources[] = {
      // At a usual level: the mix is as loud as the source, nothing to limit.
      {fixtures::kSurround51Moderate, fixtures::kModerateToneAmplitude},
      // Every channel loud: the mix's peaks are above full scale.
      {fixtures::kSurround51, fixtures::kLoudToneAmplitude},
  };
  for (const auto& source : sources) {
    const fs::path file = sandbox.AddSource(source.fixture);
    const double sourceLoudness = IntegratedLoudnessOf(file);
    const double lowest = sourceLoudness - kMostLuBelowSource - PeakReductionDb(source.amplitude);
    for (const char* preset : presets) {
      SCOPED_TRACE(std::string(preset) + " from " + source.fixture);
      const fs::path folder = sandbox.Root() / "out";
      fs::remove_all(folder);
      fs::create_directories(folder);
      const ConversionResult result = ResultOf(sandbox.Run(
          {"--json", "--preset", preset, "--output-folder", folder.string(), file.string()}));
      ASSERT_EQ(result.result, "converted") << result.message;
      EXPECT_GT(IntegratedLoudnessOf(result.output), lowest) << "source: " << sourceLoudness;
      EXPECT_LT(Peak(result.output, 2), 1.0f);
    }
  }
}

}  // namespace
}  // namespace ombrel::testing
