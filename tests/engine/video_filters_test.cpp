// The video filter chain of option "vfilters": what reaches the encoder, at
// which size and times, and the chains the set-up refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "support/media_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using VideoFiltersTest = testing::TranscodeTest;

constexpr double kMarkerTolerancePixels = 1.5;

TEST_F(VideoFiltersTest, MirroredPicturesComeOutAtTheEncodersSize) {
  const struct {
    const char* input;
    int sourceWidth;
    const char* outputOptions;
    int width;
    int height;
    int padLeft;
  } cases[] = {
      {fixtures::kVideoOnly, 320, "vcodec=mpeg4\nvfilters=hflip", 320, 240, 0},
      // The size the options ask for: a scaler goes before the description.
      {fixtures::kMpeg2Ac3, 352, "vcodec=mpeg4\nan\ns=176x144\nvfilters=hflip", 176, 144, 0},
      // The size the description makes becomes the encoder's.
      {fixtures::kVideoOnly, 320, "vcodec=mpeg4\nvfilters=scale=160:120,hflip", 160, 120, 0},
      // Pad bands go around what the chain gives.
      {fixtures::kVideoOnly, 320, "vcodec=mpeg4\nvfilters=hflip\npadleft=16\npadtop=8", 336, 248,
       16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputOptions);
    const fs::path output = folder / "mirrored.mp4";
    ASSERT_EQ(Convert(c.input, "", output, c.outputOptions), "");
    EXPECT_TRUE(engine.Finished());
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    ASSERT_EQ(video.FrameCount(), fixtures::kFrameCount);
    ASSERT_EQ(video.FlashFrame(), fixtures::kFlashFrame);
    const double scale = static_cast<double>(c.width - c.padLeft) / c.sourceWidth;
    for (int frame = 0; frame < video.FrameCount(); ++frame) {
      if (frame == fixtures::kFlashFrame) continue;
      SCOPED_TRACE(frame);
      const std::optional<double> marker = video.frames[static_cast<size_t>(frame)].markerCentreX;
      ASSERT_TRUE(marker.has_value());
      const double mirrored = c.padLeft + (c.sourceWidth - fixtures::MarkerCentreX(frame)) * scale;
      EXPECT_NEAR(*marker, mirrored, kMarkerTolerancePixels);
    }
  }
}

TEST_F(VideoFiltersTest, FiltersThatChangeTheTimesKeepEveryPictureAtItsTime) {
  const struct {
    const char* outputOptions;
    int frameCount;
    double secondsPerFrame;
    // Output picture k shows source picture k * sourceStep / outputStep.
    int sourceStep;
    int outputStep;
  } cases[] = {
      // Holds a picture back until the next one comes: the last one only
      // comes out when the chain is flushed at the end.
      {"vfilters=yadif", fixtures::kFrameCount, 0.04, 1, 1},
      // Two pictures out for each one in, to the end of the last one.
      {"vfilters=yadif=1\nr=50\nvsync=0", 2 * fixtures::kFrameCount, 0.02, 1, 2},
      {"vfilters=fps=50\nr=50\nvsync=0", 2 * fixtures::kFrameCount, 0.02, 1, 2},
      // Every other picture left out.
      {"vfilters=select='not(mod(n\\,2))'\nvsync=0", fixtures::kFrameCount / 2, 0.08, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputOptions);
    const fs::path output = folder / "timed.mp4";
    ASSERT_EQ(
        Convert(fixtures::kVideoOnly, "", output, std::string("vcodec=mpeg4\n") + c.outputOptions),
        "");
    EXPECT_TRUE(engine.Finished());
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    ASSERT_EQ(video.FrameCount(), c.frameCount);
    for (int frame = 0; frame < video.FrameCount(); ++frame) {
      SCOPED_TRACE(frame);
      const testing::VideoFrameFacts& facts = video.frames[static_cast<size_t>(frame)];
      EXPECT_NEAR(facts.seconds, frame * c.secondsPerFrame, 0.001);
      const int source = frame * c.sourceStep / c.outputStep;
      if (source == fixtures::kFlashFrame) {
        EXPECT_TRUE(facts.isFlash);
      } else {
        ASSERT_TRUE(facts.markerCentreX.has_value());
        EXPECT_NEAR(*facts.markerCentreX, fixtures::MarkerCentreX(source), kMarkerTolerancePixels);
      }
    }
  }
}

TEST_F(VideoFiltersTest, ChainsThatCannotBeBuiltFailTheSetUp) {
  const struct {
    const char* description;
    const char* added;   // options after the output is open
    const char* reason;  // "": the library's text of its error
  } cases[] = {
      {"nosuchfilter", "", ""},
      {"hflip,", "", ""},
      {"hflip[unconnected]", "", ""},
      {"crop=400:300", "", ""},  // larger than the picture
      // Known only once the output is open.
      {"hflip", "padtop=8\nvfilters=scale=160:120",
       "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
       "rotate, scale, transpose, etc.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const fs::path output = folder / "refused.mp4";
    ASSERT_EQ(Open(fixtures::kVideoOnly, "", output,
                   std::string("vcodec=mpeg4\nvfilters=") + c.description),
              "");
    ASSERT_EQ(Parse(c.added), "");
    const std::string failure = Run();
    ASSERT_TRUE(failure.starts_with("Error opening filters: ")) << failure;
    const std::string reason = failure.substr(std::string("Error opening filters: ").size());
    EXPECT_FALSE(reason.empty());
    if (c.reason[0] != '\0') EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(engine.LastError(), reason);
    EXPECT_FALSE(engine.Finished());
    EXPECT_FALSE(fs::exists(output));
  }
}

}  // namespace
}  // namespace ombrel
