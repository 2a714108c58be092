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

struct OutputKind {
  const char* name;
  const char* extension;
  const char* options;
  const char* videoCodec;
  int width;
  int height;
  double frameRate;
  const char* audioCodec;
  int sampleRate;
  int channels;
  uint32_t videoTag = 0;  // expected four characters, 0: any
};

constexpr uint32_t Tag(const char (&text)[5]) {
  return static_cast<uint32_t>(text[0]) | static_cast<uint32_t>(text[1]) << 8 |
         static_cast<uint32_t>(text[2]) << 16 | static_cast<uint32_t>(text[3]) << 24;
}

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
      EXPECT_NEAR(decoded.FrameCount() * frame, fixtures::kDurationSeconds, 2 * frame);
      if (kind.videoTag != 0) {
        InputContextPtr input = testing::OpenMedia(output);
        EXPECT_EQ(input->streams[video.index]->codecpar->codec_tag, kind.videoTag);
      }
    } else {
      EXPECT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 0);
    }
    if (source.CountOfType(AVMEDIA_TYPE_AUDIO) > 0) {
      ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
      const testing::StreamSummary audio = made.StreamsOfType(AVMEDIA_TYPE_AUDIO)[0];
      EXPECT_EQ(audio.codecName, kind.audioCodec);
      EXPECT_EQ(audio.sampleRate, kind.sampleRate);
      EXPECT_EQ(audio.channels, kind.channels);
      const testing::DecodedAudio decoded = testing::DecodeAudio(output);
      EXPECT_NEAR(decoded.DurationSeconds(), fixtures::kDurationSeconds, 2 * frame + 0.05);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Presets, ReencodeTest, ::testing::ValuesIn(kOutputKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ombrel
