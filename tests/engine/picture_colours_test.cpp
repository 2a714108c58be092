// Every re-encoded picture keeps its colours and says what they are: the
// source's description is kept and tagged (HDR metadata too, when the output
// keeps the depth), a picture going from high to standard definition gets
// the matrix players assume for its size, and PQ pictures an 8-bit output
// takes are tone-mapped to BT.709.
#include "support/picture_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ColourTags;

using PictureColoursTest = testing::TranscodeTest;

constexpr int kBarCount = 7;

// The mean colour of the middle of bar (0 grey ... 6 blue) of the usual
// picture, width x height.
testing::AreaColour BarColour(const fs::path& file, int bar, int width, int height) {
  const int barWidth = width / kBarCount;
  const int bandHeight = static_cast<int>(height * fixtures::kMarkerBandTop);
  return testing::FirstPictureArea(file, bar * barWidth + barWidth / 4, bandHeight / 4,
                                   barWidth / 2, bandHeight / 2);
}

// As a screen shows it: what lies outside RGB's range is clipped.
testing::Rgb ShownColour(const testing::AreaColour& colour, AVColorSpace matrix) {
  const testing::Rgb rgb = testing::RgbOf(colour.y, colour.u, colour.v, matrix);
  const auto clip = [](double value) { return std::clamp(value, 0.0, 255.0); };
  return {clip(rgb.red), clip(rgb.green), clip(rgb.blue)};
}

TEST_F(PictureColoursTest, EveryOutputTagsItsColours) {
  const struct {
    const char* name;
    const char* source;
    const char* options;
    const char* extension;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
    AVColorSpace matrix;
    bool hdrMetadata;
  } cases[] = {
      {"HDR10 kept in Matroska", fixtures::kHdr10Hevc, "vcodec=libx265\npix_fmt=yuv420p10le",
       ".mkv", AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, true},
      {"HDR10 kept in MP4", fixtures::kHdr10Hevc, "vcodec=libx265\npix_fmt=yuv420p10le", ".mp4",
       AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, true},
      {"HDR10 tone-mapped", fixtures::kHdr10Hevc, "vcodec=libx264\npix_fmt=yuv420p", ".mp4",
       AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, false},
      {"HDR10 tone-mapped to high definition", fixtures::kHdr10Hevc,
       "vcodec=libx264\npix_fmt=yuv420p\ns=1280x720", ".mkv", AVCOL_PRI_BT709, AVCOL_TRC_BT709,
       AVCOL_SPC_BT709, false},
      {"BT.709 kept", fixtures::kHdBt709, "vcodec=libx264", ".mkv", AVCOL_PRI_BT709,
       AVCOL_TRC_BT709, AVCOL_SPC_BT709, false},
      {"BT.709 to a DVD", fixtures::kHdBt709, "target=pal-dvd", ".mpg", AVCOL_PRI_BT709,
       AVCOL_TRC_BT709, AVCOL_SPC_BT470BG, false},
      {"BT.709 made smaller, tagged", fixtures::kHdBt709, "vcodec=libx264\ns=640x360", ".mp4",
       AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, false},
      {"untagged standard definition", fixtures::kVideoOnly, "vcodec=libx264", ".mp4",
       AVCOL_PRI_SMPTE170M, AVCOL_TRC_BT709, AVCOL_SPC_SMPTE170M, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = folder / (std::string("tagged") + c.extension);
    ASSERT_EQ(Convert(c.source, "", output, c.options), "");
    const ColourTags tags = testing::ReadColourTags(output);
    EXPECT_EQ(tags.primaries, c.primaries);
    EXPECT_EQ(tags.transfer, c.transfer);
    EXPECT_EQ(tags.matrix, c.matrix);
    EXPECT_EQ(tags.range, AVCOL_RANGE_MPEG);
    ASSERT_EQ(tags.masteringDisplay.has_value(), c.hdrMetadata);
    ASSERT_EQ(tags.contentLight.has_value(), c.hdrMetadata);
    EXPECT_EQ(tags.pictureHdrMetadata, c.hdrMetadata);
    if (c.hdrMetadata) {
      const fixtures::MasteringDisplay& display = fixtures::kHdrDisplay;
      EXPECT_NEAR(av_q2d(tags.masteringDisplay->max_luminance),
                  static_cast<double>(display.maxLuminance) / fixtures::kLuminanceUnits, 0.01);
      EXPECT_NEAR(av_q2d(tags.masteringDisplay->display_primaries[0][0]),
                  static_cast<double>(display.redX) / fixtures::kChromaticityUnits, 0.001);
      EXPECT_EQ(tags.contentLight->MaxCLL, static_cast<unsigned>(fixtures::kHdrMaxCll));
      EXPECT_EQ(tags.contentLight->MaxFALL, static_cast<unsigned>(fixtures::kHdrMaxFall));
    }
    fs::remove(output);
  }
}

// The HD bars, shown as their BT.709 tags say, look the same in standard
// definition outputs for players that take BT.601 (the discs' MPEG, and an
// old player's MPEG-4 the "colorspace" option asks BT.601 of), shown as
// the output's tag says, or as BT.601 where the output has none (MPEG-1).
TEST_F(PictureColoursTest, HighToStandardDefinitionKeepsTheColours) {
  std::array<testing::Rgb, kBarCount> sourceBars;
  for (int bar = 0; bar < kBarCount; ++bar) {
    sourceBars[bar] =
        ShownColour(BarColour(MediaPath(fixtures::kHdBt709), bar, 1280, 720), AVCOL_SPC_BT709);
  }
  const struct {
    const char* name;
    const char* options;
    const char* extension;
    int width;
    int height;
  } cases[] = {
      {"iPod", "vcodec=mpeg4\ns=320x240\nqscale=2\ncolorspace=smpte170m", ".mp4", 320, 240},
      {"VCD", "target=pal-vcd", ".mpg", 352, 288},
      {"DVD", "target=ntsc-dvd", ".mpg", 720, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = folder / (std::string("sd") + c.extension);
    ASSERT_EQ(Convert(fixtures::kHdBt709, "", output, c.options), "");
    const ColourTags tags = testing::ReadColourTags(output);
    EXPECT_NE(tags.matrix, AVCOL_SPC_BT709);
    for (int bar = 0; bar < kBarCount; ++bar) {
      SCOPED_TRACE(bar);
      const testing::Rgb shown =
          ShownColour(BarColour(output, bar, c.width, c.height), tags.matrix);
      EXPECT_NEAR(shown.red, sourceBars[bar].red, 5);
      EXPECT_NEAR(shown.green, sourceBars[bar].green, 5);
      EXPECT_NEAR(shown.blue, sourceBars[bar].blue, 5);
    }
    fs::remove(output);
  }
}

// RGB pictures are made from YUV by the source's own matrix, and made YUV
// again by BT.601's, which the output says: the HD bars come through an RGB
// copy as they were.
TEST_F(PictureColoursTest, RgbCopiesKeepTheColours) {
  const fs::path rgb = folder / "rgb.mkv";
  ASSERT_EQ(Convert(fixtures::kHdBt709, "", rgb, "vcodec=ffv1\npix_fmt=bgr0"), "");
  ASSERT_EQ(testing::ReadColourTags(rgb).matrix, AVCOL_SPC_RGB);
  const fs::path yuv = folder / "yuv.mkv";
  ASSERT_EQ(Convert(rgb.string(), "", yuv, "vcodec=libx264\ncrf=10"), "");
  const ColourTags tags = testing::ReadColourTags(yuv);
  EXPECT_EQ(tags.matrix, AVCOL_SPC_SMPTE170M);
  for (int bar = 0; bar < kBarCount; ++bar) {
    SCOPED_TRACE(bar);
    const testing::Rgb had =
        ShownColour(BarColour(MediaPath(fixtures::kHdBt709), bar, 1280, 720), AVCOL_SPC_BT709);
    const testing::Rgb shown = ShownColour(BarColour(yuv, bar, 1280, 720), tags.matrix);
    EXPECT_NEAR(shown.red, had.red, 5);
    EXPECT_NEAR(shown.green, had.green, 5);
    EXPECT_NEAR(shown.blue, had.blue, 5);
  }
}

// Tone mapping shows the PQ source's light as SDR does: the grey bar (973
// cd/m2, far above SDR's white) comes out near white, not at its PQ code's
// level taken as SDR (180); the black band stays black.
TEST_F(PictureColoursTest, PqPicturesAreToneMappedForEightBitOutputs) {
  const fs::path output = folder / "sdr.mp4";
  ASSERT_EQ(Convert(fixtures::kHdr10Hevc, "", output, "vcodec=libx264\npix_fmt=yuv420p\ncrf=10"),
            "");
  const testing::AreaColour grey = BarColour(output, 0, 320, 240);
  EXPECT_GT(grey.y, 215);
  EXPECT_LE(grey.y, 236);
  EXPECT_NEAR(grey.u, 128, 3);
  EXPECT_NEAR(grey.v, 128, 3);
  const testing::AreaColour black = testing::FirstPictureArea(output, 296, 220, 16, 12);
  EXPECT_NEAR(black.y, 16, 3);
}

}  // namespace
}  // namespace ombrel
