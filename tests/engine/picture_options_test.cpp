/*
 * Feeds picture options to the engine as lines of name=value text and checks both results: the
 * message Parse returns, empty when the text is accepted, and what is then stored in options().
 * Stored values carry over from one Parse to the next within a test, so many assertions rely on
 * the calls before them. Several tests use that to show that a refused value leaves the earlier
 * one in place, though a refused frame size is an exception.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace ombrel {
namespace {

using PictureOptionsTest = testing::EngineTest;

const char* const kVerticalCrop =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";
const char* const kHorizontalCrop =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";

TEST_F(PictureOptionsTest, FrameSize) {
  EXPECT_EQ(Parse("s=vga"), "");
  EXPECT_EQ(options().frameWidth, 640);
  EXPECT_EQ(options().frameHeight, 480);

  EXPECT_EQ(Parse("s=321x240"), "Frame size must be a multiple of 2");
  EXPECT_EQ(options().frameWidth, 321);  // stays stored, the task is abandoned
  EXPECT_EQ(Parse("s=320x241"), "Frame size must be a multiple of 2");
  // Text that is no size at all, empty text included, gets a different message from a readable
  // size with an odd side.
  EXPECT_EQ(Parse("s=wide"), "Incorrect frame size");
  EXPECT_EQ(Parse("s="), "Incorrect frame size");
}

TEST_F(PictureOptionsTest, FrameRate) {
  // The rate is kept as an exact fraction, so 30000/1001 is not rounded to 29.97.
  EXPECT_EQ(Parse("r=30000/1001"), "");
  EXPECT_EQ(options().frameRate.num, 30000);
  EXPECT_EQ(options().frameRate.den, 1001);
  EXPECT_EQ(Parse("r=ntsc-film"), "");
  EXPECT_EQ(options().frameRate.num, 24000);
  EXPECT_EQ(Parse("r=fast"), "Incorrect frame rate");
  EXPECT_EQ(Parse("r=0"), "Incorrect frame rate");
}

TEST_F(PictureOptionsTest, Aspect) {
  // With a colon the ratio is a quotient, 16:9 giving about 1.778; without one the value is read
  // as a decimal number.
  const struct {
    const char* value;
    float ratio;
  } accepted[] = {{"16:9", 16.0f / 9}, {"4:3", 4.0f / 3}, {"1.85", 1.85f}, {"2.35", 2.35f}};
  for (const auto& c : accepted) {
    EXPECT_EQ(Parse(std::string("aspect=") + c.value), "") << c.value;
    EXPECT_FLOAT_EQ(options().frameAspectRatio, c.ratio) << c.value;
  }
  // Beyond plain junk, these cover a zero divisor, a zero ratio, a fraction beside a colon, and
  // values that are not finite. 1e39 is a valid double but exceeds the largest float, about
  // 3.4e38, and the ratio is compared as a float.
  for (const char* refused :
       {"16:0", "x:9", "wide", "0", "16.5:9", "", "nan", "inf", "-inf", "1e39"}) {
    EXPECT_EQ(Parse(std::string("aspect=") + refused), "Incorrect aspect ratio specification.")
        << refused;
  }
}

TEST_F(PictureOptionsTest, CropAfterSize) {
  // Each crop is taken off the stored size as its line is read, so the size has to come first: 240
  // - 10 - 20 = 210 high and 320 - 4 - 6 = 310 wide.
  EXPECT_EQ(Parse("s=320x240\ncroptop=10\ncropbottom=20\ncropleft=4\ncropright=6"), "");
  EXPECT_EQ(options().frameHeight, 210);
  EXPECT_EQ(options().frameWidth, 310);
  EXPECT_EQ(options().frameCropTop, 10);
  EXPECT_EQ(options().frameCropBottom, 20);
  EXPECT_EQ(options().frameCropLeft, 4);
  EXPECT_EQ(options().frameCropRight, 6);
}

TEST_F(PictureOptionsTest, CropRefusals) {
  // A crop equal to the whole side is refused too, as nothing would be left. The odd crops come
  // without a size yet get the evenness message, so that check goes before the range check.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"croptop=10", kVerticalCrop},  // no size known yet
      {"s=320x240\ncroptop=240", kVerticalCrop},
      {"s=320x240\ncropleft=320", kHorizontalCrop},
      {"s=320x240\ncropright=330", kHorizontalCrop},
      {"croptop=3", "Top crop size must be a multiple of 2"},
      {"cropbottom=3", "Bottom crop size must be a multiple of 2"},
      {"cropleft=3", "Left crop size must be a multiple of 2"},
      {"cropright=3", "Right crop size must be a multiple of 2"},
  };
  for (const auto& c : cases) {
    engine.Prepare();
    EXPECT_EQ(Parse(c.text), c.message) << c.text;
  }
  engine.Prepare();
  EXPECT_EQ(Parse("croptop=-2"), "");  // negative: no change
  EXPECT_EQ(options().frameCropTop, 0);
}

TEST_F(PictureOptionsTest, Padding) {
  // The last padtop is negative and changes nothing, so the 8 from the first line stays.
  EXPECT_EQ(Parse("padtop=8\npadbottom=2\npadleft=4\npadright=6\npadtop=-4"), "");
  EXPECT_EQ(options().framePadTop, 8);
  EXPECT_EQ(options().framePadBottom, 2);
  EXPECT_EQ(options().framePadLeft, 4);
  EXPECT_EQ(options().framePadRight, 6);
  const std::pair<const char*, const char*> odd[] = {
      {"padtop=1", "Top pad size must be a multiple of 2"},
      {"padbottom=1", "Bottom pad size must be a multiple of 2"},
      {"padleft=1", "Left pad size must be a multiple of 2"},
      {"padright=1", "Right pad size must be a multiple of 2"}};
  for (const auto& [text, message] : odd) EXPECT_EQ(Parse(text), message);
}

TEST_F(PictureOptionsTest, PadColorBecomesYuv) {
  // Red sits in the lowest byte of the number and blue in the third, and decimal and 0x forms are
  // both read. Luma spans 0 to 255: pure red gives 0.299 * 255, about 76.
  const struct {
    const char* value;
    std::array<int, 3> yuv;
  } cases[] = {
      {"255", {76, 85, 255}},         // red
      {"0", {0, 128, 128}},           // black
      {"16777215", {255, 128, 128}},  // white
      {"0xFF0000", {29, 255, 107}},   // blue
      {"65280", {150, 43, 21}},       // green
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(std::string("padcolor=") + c.value), "") << c.value;
    EXPECT_EQ(options().padColor, c.yuv) << c.value;
  }
}

TEST_F(PictureOptionsTest, QScaleRange) {
  EXPECT_EQ(Parse("qscale=255"), "");
  EXPECT_FLOAT_EQ(options().videoQScale, 255);
  EXPECT_EQ(Parse("qscale=2.5"), "");
  EXPECT_FLOAT_EQ(options().videoQScale, 2.5f);
  // Zero is outside the range while 255 is inside it.
  for (const char* refused : {"0", "255.5", "-1"}) {
    EXPECT_EQ(Parse(std::string("qscale=") + refused), "qscale must be > 0.0 and <= 255");
  }
  EXPECT_FLOAT_EQ(options().videoQScale, 2.5f);
}

TEST_F(PictureOptionsTest, Matrices) {
  std::string values;
  // Builds "8,9,...,71", so the coefficient at index i is i + 8.
  for (int i = 0; i < 64; ++i) values += (i ? "," : "") + std::to_string(i + 8);
  // Reading stops after the 64th coefficient, so text behind its comma does no harm.
  EXPECT_EQ(Parse("intra_matrix=" + values + ",junk after"), "");
  ASSERT_TRUE(options().intraMatrix.has_value());
  EXPECT_EQ((*options().intraMatrix)[0], 8);
  EXPECT_EQ((*options().intraMatrix)[63], 71);

  // Coefficients count from 0: the fifth value, index 4, has no comma after it, and the error
  // names that index. Those read before it stay stored.
  EXPECT_EQ(Parse("inter_matrix= 16, 17,x, 19,1"),
            "Syntax error in matrix \" 16, 17,x, 19,1\" at coeff 4");
  ASSERT_TRUE(options().interMatrix.has_value());
  EXPECT_EQ((*options().interMatrix)[1], 17);
  EXPECT_EQ((*options().interMatrix)[2], 0);  // no digits read as 0

  // Cutting at the last comma leaves 63 values, the last at index 62.
  const std::string sixtyThree = values.substr(0, values.rfind(','));
  EXPECT_EQ(Parse("intra_matrix=" + sixtyThree),
            "Syntax error in matrix \"" + sixtyThree + "\" at coeff 62");
}

TEST_F(PictureOptionsTest, CodecTags) {
  EXPECT_EQ(Parse("vtag=DIVX\natag=mp4a"), "");
  // The first character goes into the lowest byte.
  EXPECT_EQ(options().videoCodecTag, 'D' | 'I' << 8 | 'V' << 16 | 'X' << 24);
  EXPECT_EQ(options().audioCodecTag, 'm' | 'p' << 8 | '4' << 16 | 'a' << 24);
  EXPECT_EQ(Parse("vtag=DIV"), "video tag parameter must be 4 chars");
  EXPECT_EQ(Parse("atag=mp4a1"), "audio tag parameter must be 4 chars");
  // Called directly, the setter throws for the bad tag that Parse reports as a message.
  EXPECT_THROW(engine.SetOption("vtag", "DIV"), AssertionError);
  engine.SetVideoTag("");  // the typed setter ignores an empty tag
  EXPECT_EQ(options().videoCodecTag, 'D' | 'I' << 8 | 'V' << 16 | 'X' << 24);
}

TEST_F(PictureOptionsTest, PixelAndSampleFormats) {
  EXPECT_EQ(Parse("pix_fmt=yuv422p\nsample_fmt=fltp"), "");
  EXPECT_EQ(options().framePixelFormat, AV_PIX_FMT_YUV422P);
  EXPECT_EQ(options().audioSampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(Parse("pix_fmt=nonsense"), "Unknown pixel format nonsense for option pix_fmt");
  EXPECT_EQ(Parse("sample_fmt=nonsense"), "Unknown sample format nonsense for option sample_fmt");
  EXPECT_EQ(options().framePixelFormat, AV_PIX_FMT_YUV422P);
  EXPECT_EQ(options().audioSampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(Parse("pix_fmt="), "");  // none: the encoder's choice
  EXPECT_EQ(options().framePixelFormat, AV_PIX_FMT_NONE);
}

TEST_F(PictureOptionsTest, FormatListsAreLoggedNotSet) {
  EXPECT_EQ(Parse("pix_fmt=yuv420p\npix_fmt=list"), "");
  EXPECT_EQ(options().framePixelFormat, AV_PIX_FMT_YUV420P);
  // Checked with ASSERT because the lines below index into the log.
  ASSERT_GT(log.size(), 40u);
  EXPECT_EQ(log[0], (testing::LogLines::value_type{1, "name nb_components nb_bits"}));
  EXPECT_EQ(log[1].second.rfind("yuv420p", 0), 0u);
  EXPECT_NE(log[1].second.back(), ' ');

  // Emptied so that index 1 is again the first format after the heading.
  log.clear();
  EXPECT_EQ(Parse("sample_fmt=list"), "");
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[1].second.rfind("u8", 0), 0u);
  // Still unset: -1 is AV_SAMPLE_FMT_NONE, and asking for the list chose no format.
  EXPECT_EQ(options().audioSampleFormat, -1);
}

}  // namespace
}  // namespace ombrel
