/*
 * Checks the audio and video records a probe fills in: codec, shape, sample and pixel formats,
 * aspect ratio and times. Tables of catalogue files cover ordinary media, and synthetic contexts
 * supply exact or absent values that the tests set on the stream before attaching the probe. The
 * last test covers refused queries, where the record must stay at its defaults and the log must
 * name the reason.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "probe_test.h"
#include "synthetic_context.h"

namespace ombrel {
namespace {

using testing::ProbeTest;
using ProbeStreamInfoTest = ProbeTest;

constexpr double kSecond = 1000000.0;
// In seconds: the microsecond values are divided by kSecond before they are compared.
constexpr double kTimeTolerance = 0.1;

TEST_F(ProbeStreamInfoTest, AudioOfTheTestMedia) {
  const struct {
    const char* name;
    int index;  // -1: the first audio stream
    const char* codec;
    int channels;
    int sampleRate;
    const char* language;
  } cases[] = {
      {fixtures::kH264Aac, -1, "aac", 2, 44100, nullptr},
      {fixtures::kMpeg4Mp3, -1, "mp3", 2, 44100, nullptr},
      {fixtures::kMpeg2Ac3, -1, "ac3", 2, 48000, nullptr},
      {fixtures::kMp3Only, -1, "mp3", 2, 44100, nullptr},
      {fixtures::kMonoWav, -1, "pcm_s16le", 1, 8000, nullptr},
      {fixtures::kOddSize, -1, "aac", 2, 44100, nullptr},
      {fixtures::kSubtitlesTwoAudio, -1, "aac", 2, 48000, "eng"},
      {fixtures::kSubtitlesTwoAudio, 1, "aac", 2, 48000, "eng"},
      {fixtures::kSubtitlesTwoAudio, 2, "mp3", 1, 44100, "fra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(c.index));
    ASSERT_TRUE(Loaded(c.name));
    const ProbeAudioInfo info = probe.GetAudioInfo(c.index);
    EXPECT_EQ(FixedTextView(info.CodecName), c.codec);
    EXPECT_EQ(info.Channels, c.channels);
    EXPECT_EQ(info.SampleRate, c.sampleRate);
    // AV_SAMPLE_FMT_NONE is -1, so this asks only that some format is known.
    EXPECT_GE(info.SampleFormat, 0);
    // A null language means that the row makes no claim about it, not that the field must be
    // empty.
    if (c.language != nullptr) {
      EXPECT_EQ(FixedTextView(info.Language), c.language);
    }
  }
}

TEST_F(ProbeStreamInfoTest, SampleFormatOfPcm) {
  ASSERT_TRUE(Loaded(fixtures::kMonoWav));
  EXPECT_EQ(probe.GetAudioInfo().SampleFormat, AV_SAMPLE_FMT_S16);
}

TEST_F(ProbeStreamInfoTest, VideoOfTheTestMedia) {
  const float squareFourThree = 320.0f / 240.0f;
  const struct {
    const char* name;
    const char* codec;
    int width;
    int height;
    // Width over height times the sample aspect ratio. For kOddSize that is 638/358 * 10/11, about
    // 1.62, where the pixel counts alone would give 1.78.
    float displayAspect;
  } cases[] = {
      {fixtures::kH264Aac, "h264", 320, 240, squareFourThree},
      {fixtures::kMpeg4Mp3, "mpeg4", 320, 240, squareFourThree},
      {fixtures::kMpeg2Ac3, "mpeg2video", 352, 288, 352.0f / 288.0f},
      {fixtures::kVideoOnly, "h264", 320, 240, squareFourThree},
      {fixtures::kSubtitlesTwoAudio, "h264", 320, 240, squareFourThree},
      {fixtures::kOddSize, "mpeg4", 638, 358, 10.0f / 11.0f * 638.0f / 358.0f},
      {fixtures::kLateStart, "h264", 320, 240, squareFourThree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Loaded(c.name));
    const ProbeVideoInfo info = probe.GetVideoInfo();
    EXPECT_EQ(FixedTextView(info.CodecName), c.codec);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_NEAR(info.DisplayAspect, c.displayAspect, 0.001);
    // The rate is expected as a reduced fraction, so a numerator and denominator scaled by the
    // same factor would fail here.
    EXPECT_EQ(info.FrameRateNum, fixtures::kFrameRate);
    EXPECT_EQ(info.FrameRateDen, 1);
  }
}

TEST_F(ProbeStreamInfoTest, PixelFormatOfH264) {
  ASSERT_TRUE(Loaded(fixtures::kH264Aac));
  EXPECT_EQ(probe.GetVideoInfo().PixelFormat, AV_PIX_FMT_YUV420P);
}

TEST_F(ProbeStreamInfoTest, TimesInMicroseconds) {
  const struct {
    const char* name;
    double startSeconds;
  } cases[] = {
      {fixtures::kH264Aac, 0},
      {fixtures::kLateStart, fixtures::kLateStartSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Loaded(c.name));
    const ProbeVideoInfo video = probe.GetVideoInfo();
    const ProbeAudioInfo audio = probe.GetAudioInfo();
    EXPECT_NEAR(video.StartTimeUs / kSecond, c.startSeconds, kTimeTolerance);
    EXPECT_NEAR(audio.StartTimeUs / kSecond, c.startSeconds, kTimeTolerance);
  }
  // The loop ended on kLateStart, so the first file has to be loaded again before its duration is
  // read.
  ASSERT_TRUE(Loaded(fixtures::kH264Aac));
  EXPECT_NEAR(probe.GetVideoInfo().DurationUs / kSecond, fixtures::kDurationSeconds,
              kTimeTolerance);
}

TEST_F(ProbeStreamInfoTest, StreamWithoutKnownTimesKeepsMicrosecondsUnknown) {
  FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_VIDEO});
  probe.Attach(context.get());
  const ProbeVideoInfo info = probe.GetVideoInfo();
  // The raw fields pass the libraries' "unknown" marker on unchanged, while the microsecond fields
  // turn it into -1 instead of rescaling it as if it were a time.
  EXPECT_EQ(info.StartTime, AV_NOPTS_VALUE);
  EXPECT_EQ(info.StartTimeUs, -1);
  EXPECT_EQ(info.Duration, AV_NOPTS_VALUE);
  EXPECT_EQ(info.DurationUs, -1);
}

TEST_F(ProbeStreamInfoTest, KnownTimesAreConvertedFromTheStreamTimeBase) {
  FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_AUDIO});
  AVStream* stream = context->streams[0];
  // One tick is 1/90000 s: a start of 45000 ticks is 0.5 s or 500000 us, and a duration of 180000
  // ticks is 2 s or 2000000 us.
  stream->time_base = {1, 90000};
  stream->start_time = 45000;
  stream->duration = 180000;
  probe.Attach(context.get());
  const ProbeAudioInfo info = probe.GetAudioInfo();
  EXPECT_EQ(info.StartTime, 45000);
  EXPECT_EQ(info.StartTimeUs, 500000);
  EXPECT_EQ(info.Duration, 180000);
  EXPECT_EQ(info.DurationUs, 2000000);
}

TEST_F(ProbeStreamInfoTest, DisplayAspect) {
  const struct {
    int width;
    int height;
    AVRational streamAspect;
    AVRational codecAspect;
    // Width / height * sample aspect, taken from the stream, then the codec, then 1:1. 720x576 is
    // 1.25, so the codec's 16:15 makes 4:3 and the stream's 64:45 makes 16:9. A zero height gives
    // -1 even where the sample aspect is known.
    float displayAspect;
  } cases[] = {
      {640, 480, {0, 1}, {0, 1}, 640.0f / 480.0f},   // unknown: square samples
      {720, 576, {0, 1}, {16, 15}, 4.0f / 3.0f},     // the codec's
      {720, 576, {64, 45}, {16, 15}, 16.0f / 9.0f},  // the container's first
      {638, 358, {10, 11}, {0, 1}, 10.0f * 638 / (11 * 358)},
      {0, 0, {0, 1}, {0, 1}, -1.0f},  // no picture size
      {720, 0, {1, 1}, {1, 1}, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_VIDEO});
    AVStream* stream = context->streams[0];
    stream->codecpar->width = c.width;
    stream->codecpar->height = c.height;
    stream->sample_aspect_ratio = c.streamAspect;
    stream->codecpar->sample_aspect_ratio = c.codecAspect;
    probe.Attach(context.get());
    EXPECT_NEAR(probe.GetVideoInfo().DisplayAspect, c.displayAspect, 0.0001);
    // Lets go of the context while it still exists, as each pass frees its own.
    probe.Close();
  }
}

// Three kinds of refusal are told apart: index -1 finds no stream of the kind, an index lies past
// the last stream, or the stream there is of another kind. kH264Aac has two streams, so "audio 2"
// tests the first index out of range.
TEST_F(ProbeStreamInfoTest, WrongStreamsLeaveDefaultsAndSayWhy) {
  using Query = std::function<bool(const TAVProbe&)>;  // true: the record is at defaults
  const auto audio = [](int index) {
    // The index is captured by value because the query runs long after this factory has returned.
    // Comparing with a value-initialised record shows that no field was filled in.
    return Query([index](const TAVProbe& p) { return p.GetAudioInfo(index) == ProbeAudioInfo{}; });
  };
  const auto video = [](int index) {
    return Query([index](const TAVProbe& p) { return p.GetVideoInfo(index) == ProbeVideoInfo{}; });
  };
  const struct {
    const char* name;
    // Serves only as a label in the failure trace; the call itself is in run.
    const char* query;
    Query run;
    const char* message;
  } cases[] = {
      {fixtures::kVideoOnly, "audio -1", audio(-1), "no audio stream."},
      {fixtures::kMp3Only, "video -1", video(-1), "no video stream."},
      {fixtures::kH264Aac, "video 5", video(5), "stream index #5 is invalid."},
      {fixtures::kH264Aac, "audio 2", audio(2), "stream index #2 is invalid."},
      {fixtures::kSubtitlesTwoAudio, "audio 0", audio(0), "stream #0 is not audio stream."},
      {fixtures::kSubtitlesTwoAudio, "audio 3", audio(3), "stream #3 is not audio stream."},
      {fixtures::kSubtitlesTwoAudio, "video 1", video(1), "stream #1 is not video stream."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.query);
    ASSERT_TRUE(Loaded(c.name));
    // Drops whatever loading the file has logged, so that the comparison below sees the query's
    // lines alone.
    log.clear();
    EXPECT_TRUE(c.run(probe));
    // Comparing the whole log demands exactly one line, at level 0; an extra message fails as much
    // as a missing one.
    EXPECT_EQ(log, (testing::LogLines{{0, c.message}}));
  }
}

}  // namespace
}  // namespace ombrel
