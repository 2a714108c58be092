// Cropping takes bands off the picture and keeps the pixels' shape: the
// output is shown with the shape of the area the crops leave, whatever size
// it is scaled to, unless an "aspect" option says how to show it.
#include <gtest/gtest.h>

#include <string>

#include "support/decoded_streams.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

using PictureCropTest = testing::TranscodeTest;

TEST_F(PictureCropTest, TheCroppedAreaKeepsItsShape) {
  // The catalogue's 320x240 clip, square pixels; and the same pictures made
  // to be shown at 16:9 (pixels a third wider than tall).
  const fs::path wide = folder / "wide.mkv";
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "", wide, "vcodec=mpeg4\nqscale=2\naspect=16:9"), "");
  const struct {
    const char* name;
    std::string source;
    const char* options;
    int width;
    int height;
    double displayAspect;
  } cases[] = {
      {"top and bottom", fixtures::kVideoOnly, "croptop=40\ncropbottom=40", 320, 160, 2.0},
      {"left and right", fixtures::kVideoOnly, "cropleft=40\ncropright=40", 240, 240, 1.0},
      {"one side of each", fixtures::kVideoOnly, "croptop=60\ncropleft=80", 240, 180, 4.0 / 3},
      // The size before the crops is the output's, less the crops.
      {"scaled", fixtures::kVideoOnly, "s=160x120\ncroptop=20\ncropbottom=20", 160, 80, 1.6},
      {"wide pixels", wide.string(), "croptop=40\ncropbottom=40", 320, 160, 16.0 / 9 * 240 / 160},
      {"aspect asked for", fixtures::kVideoOnly, "croptop=40\ncropbottom=40\naspect=16:9", 320, 160,
       16.0 / 9},
      {"aspect asked for first", fixtures::kVideoOnly, "aspect=16:9\ncroptop=40\ncropbottom=40",
       320, 160, 16.0 / 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = folder / "cropped.mkv";
    ASSERT_EQ(Convert(c.source, "", output, std::string("vcodec=mpeg4\nqscale=2\n") + c.options),
              "");
    const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
    const testing::DecodedStreamFacts* video = streams.FirstOfType(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_NEAR(video->displayAspectRatio, c.displayAspect, 0.01);
    fs::remove(output);
  }
}

}  // namespace
}  // namespace ombrel
