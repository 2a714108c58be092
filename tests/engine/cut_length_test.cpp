// A cut (options "ss" and "t") holds what the span asked holds: re-encoded
// pictures and sound exactly, whether the start is given for the input or
// the output; copies from a key frame, with a warning for every picture
// kept or left out beyond the span.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fixture_catalogue.h"
#include "support/media_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr double kHalfFrame = 0.5 / fixtures::kFrameRate;
// The longest sound frame of the codecs below (MP3's 1152 samples): an
// encoder pads the last one, and a copy ends with a whole packet.
constexpr double kSoundFrame = 1152.0 / 44100;

using CutLengthTest = testing::TranscodeTest;

// The warnings about a copy's cut.
std::vector<std::string> CutWarnings(const std::vector<std::string>& warnings) {
  std::vector<std::string> cuts;
  std::ranges::copy_if(warnings, std::back_inserter(cuts), [](const std::string& line) {
    return line.find(" is copied ") != std::string::npos;
  });
  return cuts;
}

// Re-encoded, a cut once ran long by the encoder's delay: the run ended
// when the pictures furthest behind reached the end, by then the pictures
// the encoder held went out too (139 pictures for 125).
TEST_F(CutLengthTest, ReencodedCutsHoldTheSpanExactly) {
  struct Case {
    const char* name;
    const char* inputOptions;
    const char* outputOptions;
    const char* fileType;
    double start;  // the source's time at the output's start
    double length;
  };
  const Case cases[] = {
      {"start before the input", "ss=0.48", "vcodec=mpeg4\nacodec=aac\nt=1", "mp4", 0.48, 1.0},
      {"start for the output", "", "vcodec=libx264\nacodec=aac\nss=0.48\nt=1", "mp4", 0.48, 1.0},
      {"Matroska and MP3", "", "vcodec=mpeg4\nacodec=libmp3lame\nss=0.48\nt=1", "mkv", 0.48, 1.0},
      {"end only", "", "vcodec=libx264\nacodec=aac\nt=1.2", "mp4", 0.0, 1.2},
      {"not on a picture's time", "", "vcodec=mpeg4\nacodec=aac\nss=0.61\nt=0.77", "mp4", 0.61,
       0.77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = folder / (std::string("cut.") + c.fileType);
    ASSERT_EQ(Convert(fixtures::kH264Aac, c.inputOptions, output, c.outputOptions), "");
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    // Every slot of 1/25 s that starts within the span.
    const int slots = static_cast<int>(std::ceil(c.length * fixtures::kFrameRate - 1e-9));
    EXPECT_EQ(video.FrameCount(), slots);
    // The picture shown at the source's time t is there at t - start, in
    // step with the sound (MP3's priming moves both in Matroska).
    ASSERT_TRUE(video.FlashSeconds().has_value());
    EXPECT_NEAR(*video.FlashSeconds() - video.frames.front().seconds,
                fixtures::kFlashSeconds - c.start, kHalfFrame);
    EXPECT_NEAR(testing::FlashToBeep(output), 0.0, kHalfFrame);
    const testing::DecodedAudio audio = testing::DecodeAudio(output);
    EXPECT_NEAR(audio.DurationSeconds(), c.length, kSoundFrame);
    EXPECT_EQ(CutWarnings(engine.Warnings()), std::vector<std::string>{});
    fs::remove(output);
  }
}

// A copy begins at a key frame: MP4's edit list hides the pictures decoded
// before the start, Matroska shows them, and a start given for the output
// waits for the next key frame. Pictures shown after the end go out when
// pictures before it are decoded from them. Each such picture is a warning.
TEST_F(CutLengthTest, CopiesCutAtKeyFramesAndSaySo) {
  struct Case {
    const char* name;
    const char* inputOptions;
    const char* outputOptions;
    const char* fileType;
    int pictures;
    double length;                      // of the sound
    std::vector<std::string> warnings;  // the starts of the cut's warnings
  };
  const Case cases[] = {
      {"end only", "", "t=1", "mp4", 25, 1.0, {}},
      {"from the key frame before the input's start, hidden", "ss=0.48", "t=1", "mp4", 25, 1.0, {}},
      {"from the key frame before the input's start, shown",
       "ss=0.48",
       "t=1",
       "mkv",
       37,
       1.0,
       {"Video #0.0 is copied from the key frame 0.48 s before the start: the 12 pictures"}},
      {"from the first key frame after the output's start",
       "",
       "ss=0.5\nt=1",
       "mp4",
       14,
       1.0,
       {"Video #0.0 is copied from its first key frame, 0.50 s after the start: the 12 pictures",
        "Video #0.0 is copied up to the end time (1.00 s): 1 picture shown after it"}},
      {"a start on a key frame",
       "",
       "ss=1\nt=0.6",
       "mkv",
       16,
       0.6,
       {"Video #0.0 is copied up to the end time (0.60 s): 1 picture shown after it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = folder / (std::string("copy.") + c.fileType);
    ASSERT_EQ(Convert(fixtures::kH264Aac, c.inputOptions, output,
                      std::string("vcodec=copy\nacodec=copy\n") + c.outputOptions),
              "");
    EXPECT_EQ(testing::DecodeVideo(output).FrameCount(), c.pictures);
    EXPECT_NEAR(testing::DecodeAudio(output).DurationSeconds(), c.length, kSoundFrame);
    const std::vector<std::string> warnings = CutWarnings(engine.Warnings());
    ASSERT_EQ(warnings.size(), c.warnings.size()) << ::testing::PrintToString(warnings);
    for (size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_TRUE(warnings[i].starts_with(c.warnings[i])) << warnings[i];
    }
    fs::remove(output);
  }
}

}  // namespace
}  // namespace ombrel
