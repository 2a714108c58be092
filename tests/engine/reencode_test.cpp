// Conversions that decode and encode again: every kind of output the
// presets make, timing, picture geometry and sound.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "support/media_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TranscodeTest;

// One kind of output: the options that ask for it and what the finished file must then contain.
// The expected values are written out by hand, not read from the options.
struct OutputKind {
  const char* name;
  const char* extension;
  const char* options;
  const char* videoCodec;
  int width;
  int height;
  // Pictures per second; its inverse also sets how far the durations may be off.
  double frameRate;
  const char* audioCodec;
  int sampleRate;
  int channels;
  uint32_t videoTag = 0;  // expected four characters, 0: any
};

// Packs the characters with the first in the lowest byte, the order FFmpeg uses for codec tags:
// "DIVX" becomes 0x58564944. The array of five is four characters and the closing null, so text of
// another length does not compile.
constexpr uint32_t Tag(const char (&text)[5]) {
  return static_cast<uint32_t>(text[0]) | static_cast<uint32_t>(text[1]) << 8 |
         static_cast<uint32_t>(text[2]) << 16 | static_cast<uint32_t>(text[3]) << 24;
}

// Each row becomes a test of its own that converts every fixture in the list below. Rows with
// target= name no codec, size or rate in their options, so their expected values check what the
// target itself chooses.
const OutputKind kOutputKinds[] = {
    {"Mpeg4InMp4", ".mp4",
     "vcodec=mpeg4\nacodec=aac\ns=320x240\nb=800000\nab=128000\nar=44100\nac=2", "mpeg4", 320, 240,
     25, "aac", 44100, 2},
    {"DivxAvi", ".avi", "vcodec=mpeg4\nvtag=DIVX\nacodec=libmp3lame\ns=320x240\nar=44100\nac=2",
     "mpeg4", 320, 240, 25, "mp3", 44100, 2, Tag("DIVX")},
    {"XvidAvi", ".avi", "vcodec=mpeg4\nvtag=XVID\nacodec=ac3\ns=320x240\nar=48000\nac=2", "mpeg4",
     320, 240, 25, "ac3", 48000, 2, Tag("XVID")},
    {"H264InMp4", ".mp4", "vcodec=libx264\nacodec=aac\ns=320x240\nar=44100\nac=2", "h264", 320, 240,
     25, "aac", 44100, 2},
    {"PortableMp4", ".mp4",
     "vcodec=mpeg4\nacodec=aac\ns=368x208\nr=30000/1001\nar=24000\nac=2\nb=600000", "mpeg4", 368,
     208, 30000.0 / 1001, "aac", 24000, 2},
    {"Vcd", ".mpg", "target=pal-vcd", "mpeg1video", 352, 288, 25, "mp2", 44100, 2},
    {"Svcd", ".mpg", "target=pal-svcd", "mpeg2video", 480, 576, 25, "mp2", 44100, 2},
    {"Dvd", ".mpg", "target=ntsc-dvd", "mpeg2video", 720, 480, 30000.0 / 1001, "ac3", 48000, 2},
};

// Takes the parameter interface alone, because TranscodeTest already brings GoogleTest's Test base
// and TestWithParam would add a second one. The leading colons reach GoogleTest's namespace past
// ombrel::testing.
class ReencodeTest : public TranscodeTest, public ::testing::WithParamInterface<OutputKind> {};

// Every fixture with pictures or sound becomes this kind of output, with
// the requested picture and sound, lasting as long as its source.
TEST_P(ReencodeTest, EveryFixtureConverts) {
  const OutputKind& kind = GetParam();
  for (const char* fixture :
       {fixtures::kH264Aac, fixtures::kMpeg4Mp3, fixtures::kMpeg2Ac3, fixtures::kMp3Only,
        fixtures::kMonoWav, fixtures::kVideoOnly, fixtures::kOddSize, fixtures::kLateStart,
        fixtures::kSubtitlesTwoAudio, fixtures::kMp3WithCover}) {
    SCOPED_TRACE(fixture);
    const fs::path output = folder / (std::string("out") + kind.extension);
    ASSERT_EQ(Convert(fixture, "", output, kind.options), "");
    EXPECT_TRUE(engine.Finished());
    const testing::MediaSummary source = testing::SummariseMedia(MediaPath(fixture));
    const testing::MediaSummary made = testing::SummariseMedia(output);
    // Length of one output picture in seconds, 0.04 at 25 a second; the durations below may differ
    // by two of them.
    const double frame = 1.0 / kind.frameRate;
    // A cover picture is no video to convert.
    const bool sourceHasVideo = source.CountOfType(AVMEDIA_TYPE_VIDEO) > 0 &&
                                std::string(fixture) != fixtures::kMp3WithCover;
    if (sourceHasVideo) {
      ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
      const testing::StreamSummary video = made.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0];
      EXPECT_EQ(video.codecName, kind.videoCodec);
      EXPECT_EQ(video.width, kind.width);
      EXPECT_EQ(video.height, kind.height);
      EXPECT_NEAR(video.frameRate, kind.frameRate, 0.01);
      const testing::DecodedVideo decoded = testing::DecodeVideo(output);
      // The count follows the output's rate: 2 s are 50 pictures at 25 a second but about 60 at
      // 30000/1001.
      EXPECT_NEAR(decoded.FrameCount() * frame, fixtures::kDurationSeconds, 2 * frame);
      if (kind.videoTag != 0) {
        InputContextPtr input = testing::OpenMedia(output);
        // Uses the index found in the summary, as the video need not be the file's first stream.
        EXPECT_EQ(input->streams[video.index]->codecpar->codec_tag, kind.videoTag);
      }
    } else {
      EXPECT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 0);
    }
    if (source.CountOfType(AVMEDIA_TYPE_AUDIO) > 0) {
      // One sound stream is expected however many the source has.
      ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
      const testing::StreamSummary audio = made.StreamsOfType(AVMEDIA_TYPE_AUDIO)[0];
      EXPECT_EQ(audio.codecName, kind.audioCodec);
      EXPECT_EQ(audio.sampleRate, kind.sampleRate);
      EXPECT_EQ(audio.channels, kind.channels);
      const testing::DecodedAudio decoded = testing::DecodeAudio(output);
      // The extra 0.05 s leaves room for codecs that work in whole frames: 1024 AAC samples at
      // 24000 Hz last about 0.043 s.
      EXPECT_NEAR(decoded.DurationSeconds(), fixtures::kDurationSeconds, 2 * frame + 0.05);
    }
  }
}

// The row's name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Presets, ReencodeTest, ::testing::ValuesIn(kOutputKinds),
                         [](const auto& info) { return std::string(info.param.name); });

using PictureGeometryTest = TranscodeTest;

struct Yuv {
  int y = 0;
  int u = 0;
  int v = 0;
};

// The colour of pixel (x, y) of the first picture of a YUV 4:2:0 video.
Yuv FirstPixel(const fs::path& file, int x, int y) {
  testing::StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, -1);
  std::optional<Yuv> colour;
  decoder.ForEachFrame([&](const AVFrame& frame) {
    // Returning skips the later pictures but does not end the decoding.
    if (colour) return;
    // Rows are linesize bytes apart, which can be more than the width. The colour planes have half
    // the size each way: pixel (100, 8) takes its brightness from row 8, column 100 and its colour
    // from row 4, column 50.
    colour = Yuv{frame.data[0][y * frame.linesize[0] + x],
                 frame.data[1][(y / 2) * frame.linesize[1] + x / 2],
                 frame.data[2][(y / 2) * frame.linesize[2] + x / 2]};
  });
  // A file without pictures gives 0, 0, 0, which cannot pass for the red that the padding test
  // expects.
  return colour.value_or(Yuv{});
}

TEST_F(PictureGeometryTest, CropPadAndScalePutThePictureWhereItBelongs) {
  const struct {
    const char* options;
    int width;
    int height;
    double scale;   // output pixels per source pixel
    // The left crop counts negative and is scaled with the picture, the left padding is added
    // unscaled: 16 - 40 = -24 in the second case, -40 * 0.5 = -20 in the fourth.
    double shiftX;  // output x of the source's x = 0
  } cases[] = {
      {"s=160x120", 160, 120, 0.5, 0},
      {"cropleft=40\ncroptop=20\ncropbottom=20\npadleft=16\npadright=16", 312, 200, 1, -24},
      // Cropped only: the picture goes to the encoder as it was decoded.
      {"cropleft=40\ncroptop=20\ncropbottom=20", 280, 200, 1, -40},
      // Cropped, then scaled.
      {"cropleft=40\ncroptop=20\ncropbottom=20\ns=140x100", 140, 100, 0.5, -20},
      {"s=240x180\npadtop=30\npadbottom=30", 240, 240, 0.75, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path output = folder / "geometry.mp4";
    ASSERT_EQ(Convert(fixtures::kVideoOnly, "", output,
                      std::string("vcodec=mpeg4\nqscale=2\n") + c.options),
              "");
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    // Must stop the test on failure, because pictures 12 and 40 are indexed below.
    ASSERT_EQ(video.FrameCount(), fixtures::kFrameCount);
    for (int frame : {12, 40}) {
      ASSERT_TRUE(video.frames[frame].markerCentreX.has_value()) << frame;
      // In the case that crops and scales to 140x100, a marker centred at 100 in the source would
      // be expected at 100 * 0.5 - 20 = 30.
      EXPECT_NEAR(*video.frames[frame].markerCentreX,
                  fixtures::MarkerCentreX(frame) * c.scale + c.shiftX, 1.5)
          << frame;
    }
  }
}

TEST_F(PictureGeometryTest, PaddingHasThePadColour) {
  const fs::path output = folder / "padded.mp4";
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "", output,
                    "vcodec=mpeg4\nqscale=2\npadtop=32\npadbottom=32\npadcolor=255"),
            "");
  // Row 8 lies inside the 32 rows of padding at the top. A padcolor of 255 sets only the lowest
  // byte and is expected to be red, so red is the low byte of that number.
  const Yuv band = FirstPixel(output, 100, 8);  // pure red: 76, 85, 255
  EXPECT_NEAR(band.y, 76, 4);
  EXPECT_NEAR(band.u, 85, 4);
  EXPECT_NEAR(band.v, 255, 4);
}

using SoundTest = TranscodeTest;

// A wrong rate shows as a wrong pitch: 44100 Hz samples merely labelled 22050 Hz would turn 440 Hz
// into 220.
TEST_F(SoundTest, ToneKeepsItsFrequencyThroughRateAndChannelChanges) {
  const struct {
    const char* input;
    const char* output;
    const char* options;
    double toneHz;
  } cases[] = {
      {fixtures::kMonoWav, "up.m4a", "acodec=aac\nar=44100\nac=2", 1000},
      {fixtures::kH264Aac, "down.mp3", "vn\nacodec=libmp3lame\nar=22050\nac=1", 440},
      {fixtures::kMpeg2Ac3, "ac3.mpg", "vn\nacodec=mp2\nar=32000\nac=2", 440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path output = folder / c.output;
    ASSERT_EQ(Convert(c.input, "", output, c.options), "");
    const testing::DecodedAudio audio = testing::DecodeAudio(output);
    // The window is counted from the sound's own start, since a file's times need not begin at
    // zero, and it stays clear of both ends of the sound.
    EXPECT_NEAR(
        testing::DominantFrequency(audio, audio.startSeconds + 0.3, audio.startSeconds + 0.8),
        c.toneHz, 2);
    EXPECT_NEAR(audio.DurationSeconds(), fixtures::kDurationSeconds, 0.08);
  }
}

TEST_F(SoundTest, VolumeScalesTheSamples) {
  const fs::path plain = folder / "plain.wav";
  const fs::path louder = folder / "louder.wav";
  ASSERT_EQ(Convert(fixtures::kMonoWav, "", plain, "acodec=pcm_s16le"), "");
  // Here 512 has to double the samples. Comparing with a second conversion that leaves the volume
  // alone keeps the source's own level out of the result, and PCM adds no coding loss.
  ASSERT_EQ(Convert(fixtures::kMonoWav, "", louder, "acodec=pcm_s16le\nvol=512"), "");
  const double plainLevel = testing::RmsLevel(testing::DecodeAudio(plain), 0.2, 0.8);
  const double louderLevel = testing::RmsLevel(testing::DecodeAudio(louder), 0.2, 0.8);
  // Holds only while the doubled tone fits the 16-bit range; clipped peaks would pull the ratio
  // below 2.
  EXPECT_NEAR(louderLevel / plainLevel, 2.0, 0.02);
}

}  // namespace
}  // namespace ombrel
