// Pictures stored on their side with a display matrix (as phones record
// portrait video) come out as the viewer sees them: turned, with width and
// height traded where the output keeps the source's size. Checked on the
// decoded pixels: where the corner marker is.
#include <gtest/gtest.h>

#include <string>

#include "fixture_catalogue.h"
#include "support/media_input.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

struct MarkerPlace {
  int width = 0;
  int height = 0;
  double x = 0;  // centre of the white pixels, as a fraction of the width
  double y = 0;
};

// Where the white marker is in the first decoded picture.
MarkerPlace FindMarker(const fs::path& file) {
  MarkerPlace place;
  bool seen = false;
  testing::StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, -1);
  decoder.ForEachFrame([&](const AVFrame& frame) {
    if (seen) return;
    seen = true;
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        if (frame.data[0][y * frame.linesize[0] + x] < 200) continue;
        sumX += x + 0.5;
        sumY += y + 0.5;
        ++count;
      }
    }
    place.width = frame.width;
    place.height = frame.height;
    if (count > 0) {
      place.x = sumX / count / frame.width;
      place.y = sumY / count / frame.height;
    }
  });
  return place;
}

using PictureOrientationTest = testing::TranscodeTest;

TEST_F(PictureOrientationTest, PicturesComeOutAsTheViewerSeesThem) {
  // The marker's centre lies half its width from the stored picture's top
  // and left edges (320x240).
  constexpr double kInset = fixtures::kCornerMarkerPixels / 2.0;
  const struct {
    const char* source;
    const char* options;
    int width;
    int height;
    double markerX;
    double markerY;
  } cases[] = {
      // The source's size: turned a quarter, it stands upright.
      {fixtures::kRotated90, "vcodec=mpeg4\nan", 240, 320, 1 - kInset / 240, kInset / 320},
      {fixtures::kRotated90, "vcodec=libx264\nan", 240, 320, 1 - kInset / 240, kInset / 320},
      {fixtures::kRotated180, "vcodec=mpeg4\nan", 320, 240, 1 - kInset / 320, 1 - kInset / 240},
      // A size of the preset's: the picture is turned before it is scaled.
      {fixtures::kRotated90, "vcodec=mpeg4\ns=320x180\nan", 320, 180, 1 - kInset / 240,
       kInset / 320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options);
    const fs::path output = folder / "upright.mp4";
    ASSERT_EQ(Convert(c.source, "", output, c.options), "");
    const MarkerPlace place = FindMarker(output);
    EXPECT_EQ(place.width, c.width);
    EXPECT_EQ(place.height, c.height);
    EXPECT_NEAR(place.x, c.markerX, 0.04);
    EXPECT_NEAR(place.y, c.markerY, 0.04);
    fs::remove(output);
  }
}

}  // namespace
}  // namespace ombrel
