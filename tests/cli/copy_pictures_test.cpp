// The copy presets keep every picture of sources that store no presentation
// time with many of their pictures: MPEG program streams (DVD and VCD,
// whose pictures have one only where a PES packet starts) and AVI with
// packed B-pictures (two pictures in one packet, an empty placeholder
// after them). Decoded, the copy holds as many pictures as the source, the
// same pictures, each stored with a presentation time, in order.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/real_media.h"
#include "support/video_analysis.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
namespace fx = ombrel::fixtures;

constexpr double kLumaTolerance = 0.5;  // of 255, the mean of a picture
constexpr double kTimeTolerance = 0.002;
constexpr double kMarkerTolerancePixels = 0.5;

enum class Origin { kGenerated, kTestData, kRealMedia };

struct CopySource {
  const char* label;
  Origin origin;
  std::string file;          // a fixture's or a test data file's name, or the path in a package
  const char* package = "";  // kRealMedia
};

const CopySource kSources[] = {
    // Generated: two B-pictures after each reference picture, 150 pictures.
    {"GeneratedMpeg2BFrames", Origin::kGenerated, fx::kMpeg2BFramesAc3},
    // XviD with packed B-pictures, 26 pictures.
    {"PackedBFramesAvi", Origin::kTestData, "packed_bframes.avi"},
    // MPEG-2 with B-pictures, 249 pictures.
    {"MovieHelloMpeg", Origin::kRealMedia,
     "usr/share/forensics-samples/original-files/movie2/movie-hello.mpeg",
     "forensics-samples-files"},
    // DVD title openings: MPEG-2 without B-pictures, 24 and 29 pictures.
    {"DevedePal", Origin::kRealMedia, "usr/share/devedeng/base_pal.mpg", "devede"},
    {"DevedePalWide", Origin::kRealMedia, "usr/share/devedeng/base_pal_wide.mpg", "devede"},
    {"DevedeNtsc", Origin::kRealMedia, "usr/share/devedeng/base_ntsc.mpg", "devede"},
    {"DevedeNtscWide", Origin::kRealMedia, "usr/share/devedeng/base_ntsc_wide.mpg", "devede"},
};

const char* const kCopyPresets[] = {"Copy streams into MKV", "Copy streams into MP4"};

void PrintTo(const CopySource& source, std::ostream* stream) { *stream << source.label; }

std::string CaseName(const ::testing::TestParamInfo<std::tuple<CopySource, const char*>>& info) {
  const std::string preset = std::get<1>(info.param);
  return std::string(std::get<0>(info.param).label) + "Into" + preset.substr(preset.rfind(' ') + 1);
}

class CopyPicturesTest : public BoundLibrariesTest,
                         public ::testing::WithParamInterface<std::tuple<CopySource, const char*>> {
 protected:
  // Where the source lies; none when its package is not unpacked.
  static std::optional<fs::path> Locate(const CopySource& source) {
    switch (source.origin) {
      case Origin::kGenerated: return fx::FixturePath(source.file.c_str());
      case Origin::kTestData: return fs::path(OMBREL_TEST_DATA_DIR) / source.file;
      case Origin::kRealMedia: return RealMediaPath({source.package, source.file});
    }
    return std::nullopt;
  }

  static void ExpectTheSamePictures(const DecodedVideo& made, const DecodedVideo& had) {
    ASSERT_EQ(made.FrameCount(), had.FrameCount());
    for (int index = 0; index < made.FrameCount(); ++index) {
      EXPECT_NEAR(made.frames[index].meanLuma, had.frames[index].meanLuma, kLumaTolerance)
          << "picture " << index;
    }
  }

  // In the order the decoder gives them out, which is the order they are
  // shown in, the pictures' own times increase.
  static void ExpectStoredTimesInOrder(const DecodedVideo& made) {
    std::optional<double> previous;
    for (int index = 0; index < made.FrameCount(); ++index) {
      const std::optional<double> stored = made.frames[index].storedSeconds;
      ASSERT_TRUE(stored.has_value()) << "picture " << index << " has no presentation time";
      if (previous) {
        EXPECT_GT(*stored, *previous) << "picture " << index << " is shown too early";
      }
      previous = stored;
    }
  }

  // The generated pictures: the marker of picture n stands where the
  // catalogue puts it, and picture n is shown n frame periods after the
  // first.
  static void ExpectTheGeneratedContent(const DecodedVideo& made) {
    ASSERT_EQ(made.FrameCount(), fx::kMpeg2BFramesPictures);
    const double first = *made.frames[0].storedSeconds;
    for (int index = 0; index < made.FrameCount(); ++index) {
      const VideoFrameFacts& picture = made.frames[index];
      const int frame = index % fx::kFrameCount;
      EXPECT_NEAR(*picture.storedSeconds - first, static_cast<double>(index) / fx::kFrameRate,
                  kTimeTolerance)
          << "picture " << index;
      if (frame == fx::kFlashFrame) {
        EXPECT_TRUE(picture.isFlash) << "picture " << index;
        continue;
      }
      ASSERT_TRUE(picture.markerCentreX.has_value()) << "picture " << index;
      EXPECT_NEAR(*picture.markerCentreX, fx::MarkerCentreX(frame), kMarkerTolerancePixels)
          << "picture " << index;
    }
  }
};

TEST_P(CopyPicturesTest, KeepsEveryPictureInOrder) {
  const auto& [source, preset] = GetParam();
  const std::optional<fs::path> file = Locate(source);
  if (!file) GTEST_SKIP() << MissingRealMediaMessage({source.package, source.file});
  const CliSandbox sandbox;
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directories(folder);
  const ProcessOutput run = sandbox.Run(
      {"--json", "--preset", preset, "--output-folder", folder.string(), file->string()});
  const ConversionResult result = ResultOf(run);
  ASSERT_EQ(result.result, "converted") << result.message << "\n" << run.errors;
  for (const std::string& warning : result.warnings) {
    EXPECT_EQ(warning.find("refused"), std::string::npos) << warning;
  }

  const DecodedVideo had = DecodeVideo(*file);
  const DecodedVideo made = DecodeVideo(result.output);
  ExpectTheSamePictures(made, had);
  ExpectStoredTimesInOrder(made);
  if (source.origin == Origin::kGenerated) ExpectTheGeneratedContent(made);
}

INSTANTIATE_TEST_SUITE_P(CopyPresets, CopyPicturesTest,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kCopyPresets)),
                         CaseName);

}  // namespace
}  // namespace ombrel::testing
