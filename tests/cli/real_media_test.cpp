// ombrel-convert on real files from Debian packages (phone clips, old
// containers, DVD streams, files with holes and joins in their timing):
// every output decodes cleanly, keeps the source's kinds of stream, lasts as
// long as the source's content and keeps its shape. The files are fetched by
// scripts/fetch_real_media.sh; a test whose file is missing skips.
#include "support/real_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "support/bound_libraries.h"
#include "support/decoded_streams.h"
#include "support/media_input.h"
#include "support/video_analysis.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kForensics = "forensics-samples-files";
constexpr const char* kMimetype = "golang-github-gabriel-vasile-mimetype-dev";
constexpr const char* kDevede = "devede";

// Presets that keep the source's frame size and rate where they can: MP4
// (MPEG-4), MP4 (AVC), DivX AVI, VCD and DVD.
constexpr int kPresets[] = {0, 10, 11, 16, 17};

// How far a stream's length may be off: 0.5 s or 5 %, whichever is larger.
constexpr double kLeastDurationTolerance = 0.5;
constexpr double kDurationToleranceShare = 0.05;
constexpr double kAspectRatioTolerance = 0.03;  // relative

struct RealMediaCase {
  RealMediaFile file;
  // How long the content of each kind lasts, in seconds, as decoded from
  // the source.
  double videoSeconds;
  double audioSeconds;
  // Pictures of an output at the source's rate (presets 0, 10 and 11): the
  // source's, and one more for each frame time its holes last.
  int pictures;
};

RealMediaCase Forensics(const std::string& path, double videoSeconds, double audioSeconds,
                        int pictures) {
  return {{kForensics, "usr/share/forensics-samples/original-files/" + path},
          videoSeconds,
          audioSeconds,
          pictures};
}

RealMediaCase Mimetype(const std::string& name, double videoSeconds, double audioSeconds,
                       int pictures) {
  return {{kMimetype, "usr/share/gocode/src/github.com/gabriel-vasile/mimetype/testdata/" + name},
          videoSeconds,
          audioSeconds,
          pictures};
}

RealMediaCase Devede(const std::string& name, double videoSeconds, double audioSeconds,
                     int pictures) {
  return {{kDevede, "usr/share/devedeng/" + name}, videoSeconds, audioSeconds, pictures};
}

const RealMediaCase kCases[] = {
    // A 1080p phone clip whose sound runs 0.08 s past its pictures; 41
    // pictures at an uneven 27 fps: at their average rate the 1.517 s they
    // last are 41 slots (the first picture, 0.18 s long, fills five, and
    // the 30 fps pictures after it come out within half a slot of their
    // times).
    Forensics("movie1/VID_20191220_170832.mp4", 1.52, 1.60, 41),
    // One clip in three containers: H.264 in AVI (an 80 ms hole after its
    // first picture, 208 pictures), H.264 in MP4 starting at 0.033 s, MPEG-2
    // in a program stream starting at 0.52 s.
    Forensics("movie2/movie-hello.avi", 8.36, 8.17, 209),
    Forensics("movie2/movie-hello.mp4", 8.30, 8.32, 249),
    Forensics("movie2/movie-hello.mpeg", 8.31, 8.26, 249),
    // H.263 with 12:11 pixels and AMR sound.
    Mimetype("3gp.3gp", 5.53, 5.52, 83),
    // Its header says 4.4 s, but its timestamps run to 6.44 s with a 1.1 s
    // hole in both streams at 2.7 s: the hole is part of the content's timing
    // (161 pictures, 32 more fill the hole).
    Mimetype("asf.asf", 6.4, 6.4, 193),
    // Sound first, then the pictures.
    Mimetype("flv.flv", 5.56, 5.51, 139),
    // Two joined recordings: the timestamps jump back from 2.26 s to 0 in
    // both streams, the header says 3.6 s and no start, but 147 pictures at
    // 25 fps and 5.87 s of six-channel sound are in the file.
    Mimetype("mkv.mkv", 5.87, 5.87, 147),
    Mimetype("mov.mov", 5.53, 5.60, 166),
    Mimetype("mp4.mp4", 5.53, 5.55, 166),
    // Theora and Vorbis; stream 0 is a data stream, the pictures stream 1.
    Mimetype("ogg.ogv", 5.53, 5.55, 166),
    // RealVideo 1 and AC-3 in RealMedia.
    Mimetype("rmvb.rmvb", 5.53, 5.57, 166),
    Mimetype("webm.webm", 5.53, 5.58, 166),
    // DVD title openings: under a second of MPEG-2 with much shorter MP2
    // sound, 4:3 and 16:9 on the same 720-pixel frame, starting 0.24 s in.
    Devede("base_pal.mpg", 0.92, 0.17, 24),
    Devede("base_pal_wide.mpg", 0.92, 0.17, 24),
    Devede("base_ntsc.mpg", 0.94, 0.38, 29),
    Devede("base_ntsc_wide.mpg", 0.94, 0.38, 29),
};

std::string FileNameOf(const RealMediaCase& source) {
  return fs::path(source.file.pathInPackage).filename().string();
}

void PrintTo(const RealMediaCase& source, std::ostream* stream) { *stream << FileNameOf(source); }

std::string CaseName(const ::testing::TestParamInfo<RealMediaCase>& info) {
  std::string name = FileNameOf(info.param);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

class RealMediaConversionTest : public BoundLibrariesTest,
                                public ::testing::WithParamInterface<RealMediaCase> {
 protected:
  // Checks one kind of stream of the output against the source's.
  static void CheckKind(const DecodedStreams& source, const DecodedStreams& output,
                        AVMediaType type, double expectedSeconds) {
    const char* kind = lav::av_get_media_type_string(type);
    const DecodedStreamFacts* original = source.FirstOfType(type);
    if (original == nullptr) return;
    const DecodedStreamFacts* made = output.FirstOfType(type);
    ASSERT_NE(made, nullptr) << "the output has no " << kind << " stream";
    const double tolerance =
        std::max(kLeastDurationTolerance, kDurationToleranceShare * expectedSeconds);
    EXPECT_NEAR(made->SpanSeconds(), expectedSeconds, tolerance)
        << "the " << kind << " (" << made->codecName << ", " << made->frameCount
        << " frames) lasts " << Seconds(made->SpanSeconds()) << " from "
        << Seconds(made->firstSeconds.value_or(0.0)) << ", the source's "
        << Seconds(expectedSeconds);
  }

  static void CheckShape(const DecodedStreams& source, const DecodedStreams& output) {
    const DecodedStreamFacts* original = source.FirstOfType(AVMEDIA_TYPE_VIDEO);
    const DecodedStreamFacts* made = output.FirstOfType(AVMEDIA_TYPE_VIDEO);
    if (original == nullptr || made == nullptr) return;
    const auto shape = [](const DecodedStreamFacts& facts) {
      return std::to_string(facts.width) + "x" + std::to_string(facts.height) + " SAR " +
             std::to_string(facts.sampleAspectRatio.num) + ":" +
             std::to_string(facts.sampleAspectRatio.den) + " DAR " +
             std::to_string(facts.displayAspectRatio);
    };
    EXPECT_NEAR(made->displayAspectRatio / original->displayAspectRatio, 1.0, kAspectRatioTolerance)
        << "the output shows " << shape(*made) << ", the source " << shape(*original);
    if (original->displayAspectRatio > 1.0) {
      EXPECT_GT(made->displayAspectRatio, 1.0) << "a landscape source became " << shape(*made);
    }
  }
};

TEST_P(RealMediaConversionTest, EveryPresetKeepsTheStreamsTheirLengthsAndTheShape) {
  const RealMediaCase& source = GetParam();
  const std::optional<fs::path> file = RealMediaPath(source.file);
  if (!file) GTEST_SKIP() << MissingRealMediaMessage(source.file);
  const DecodedStreams original = DecodeEveryStream(*file);

  const CliSandbox sandbox;
  for (const int preset : kPresets) {
    SCOPED_TRACE("preset " + std::to_string(preset));
    const fs::path folder = sandbox.Root() / ("preset" + std::to_string(preset));
    fs::create_directories(folder);
    const ProcessOutput run = sandbox.Run({"--json", "--preset", std::to_string(preset),
                                           "--output-folder", folder.string(), file->string()});
    const ConversionResult result = ResultOf(run);
    if (result.result != "converted") {
      ADD_FAILURE() << "the result is \"" << result.result << "\": " << result.message
                    << "\nexit code " << run.exitCode << "\n"
                    << run.errors;
      continue;
    }
    DecodedStreams output;
    try {
      output = DecodeEveryStream(result.output);
    } catch (const MediaError& error) {
      ADD_FAILURE() << "the output does not decode: " << error.what();
      continue;
    }
    for (const DecodedStreamFacts& stream : output.streams) {
      EXPECT_EQ(stream.decodingErrors, 0)
          << "decoding errors in output stream " << stream.index << " (" << stream.codecName << ")";
    }
    CheckKind(original, output, AVMEDIA_TYPE_VIDEO, source.videoSeconds);
    if (preset == 0 || preset == 10 || preset == 11) {
      const DecodedStreamFacts* video = output.FirstOfType(AVMEDIA_TYPE_VIDEO);
      if (video != nullptr) EXPECT_EQ(video->frameCount, source.pictures);
    }
    CheckKind(original, output, AVMEDIA_TYPE_AUDIO, source.audioSeconds);
    CheckShape(original, output);
  }
}

INSTANTIATE_TEST_SUITE_P(DebianPackages, RealMediaConversionTest, ::testing::ValuesIn(kCases),
                         CaseName);

// An 8 s 720p clip through the presets at 1000 kbit/s: the video keeps to
// it (MPEG-4's own tolerance let it come out at about 1380 kbit/s).
TEST(RealMediaBitRateTest, VideoKeepsToTheBitRateAsked) {
  BindSystemLibraries();
  const RealMediaFile source{kForensics,
                             "usr/share/forensics-samples/original-files/movie2/movie-hello.mp4"};
  const std::optional<fs::path> file = RealMediaPath(source);
  if (!file) GTEST_SKIP() << MissingRealMediaMessage(source);
  const CliSandbox sandbox;
  for (const char* preset : {"0", "11"}) {
    SCOPED_TRACE(std::string("preset ") + preset);
    const ProcessOutput run =
        sandbox.Run({"--json", "--preset", preset, "--video-bitrate", "1000", "--output-folder",
                     sandbox.Root().string(), file->string()});
    const ConversionResult result = ResultOf(run);
    ASSERT_EQ(result.result, "converted") << result.message;
    EXPECT_NEAR(VideoBitRateKbps(result.output), 1000, 150);
  }
}

}  // namespace
}  // namespace ombrel::testing
