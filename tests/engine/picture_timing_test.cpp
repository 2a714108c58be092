// Pictures keep their times in the output, against the sound: AVI's first
// picture slot is not left empty by sound stamped before zero, a step in the
// pictures' timing (a hole after the first picture, as cameras write) does
// not move every later picture a frame early, and timestamps stuck at one
// value lose no picture and no step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "fixture_catalogue.h"
#include "support/media_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr double kHalfFrame = 0.5 / fixtures::kFrameRate;

using PictureTimingTest = testing::TranscodeTest;

// Changes a packet's times (in its stream's time base, seconds by
// Seconds()); video tells a picture from sound.
using Retiming = std::function<void(AVPacket& packet, const AVStream& stream)>;

// Copies source into target (a Matroska file), each packet's times changed
// by retime.
void CopyRetimed(const fs::path& source, const fs::path& target, const Retiming& retime) {
  const InputContextPtr input = testing::OpenMedia(source);
  AVFormatContext* made = nullptr;
  if (lav::avformat_alloc_output_context2(&made, nullptr, nullptr, target.c_str()) < 0) {
    throw testing::MediaError("cannot make " + target.string());
  }
  const FormatContextPtr output(made);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* stream = lav::avformat_new_stream(made, nullptr);
    if (stream == nullptr ||
        lav::avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) < 0) {
      throw testing::MediaError("cannot add a stream to " + target.string());
    }
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[i]->time_base;
  }
  if (lav::avio_open(&made->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 ||
      lav::avformat_write_header(made, nullptr) < 0) {
    throw testing::MediaError("cannot write " + target.string());
  }
  PacketPtr packet(lav::av_packet_alloc());
  while (lav::av_read_frame(input.get(), packet.get()) >= 0) {
    const AVStream& from = *input->streams[packet->stream_index];
    retime(*packet, from);
    lav::av_packet_rescale_ts(packet.get(), from.time_base,
                              made->streams[packet->stream_index]->time_base);
    if (lav::av_interleaved_write_frame(made, packet.get()) < 0) {
      throw testing::MediaError("cannot write a packet to " + target.string());
    }
  }
  lav::av_write_trailer(made);
  lav::avio_closep(&made->pb);
}

int64_t Ticks(double seconds, AVRational base) {
  return lav::av_rescale_q(static_cast<int64_t>(seconds * AV_TIME_BASE), {1, AV_TIME_BASE}, base);
}

bool IsVideo(const AVStream& stream) { return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO; }

using testing::FlashToBeep;

// Sound stamped before zero (the MP3 encoder's priming) once moved the whole
// AVI a picture later: its first slot empty, 51 pictures for 50.
TEST_F(PictureTimingTest, AviKeepsEveryPictureInItsSlot) {
  const fs::path output = folder / "divx.avi";
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", output,
                    "vcodec=mpeg4\nvtag=DIVX\nacodec=libmp3lame\nar=44100\nac=2\nasync=1"),
            "");
  const testing::DecodedVideo video = testing::DecodeVideo(output);
  EXPECT_EQ(video.FrameCount(), fixtures::kFrameCount);
  ASSERT_FALSE(video.frames.empty());
  EXPECT_NEAR(video.frames.back().seconds, (fixtures::kFrameCount - 1.0) / fixtures::kFrameRate,
              0.001);
  EXPECT_NEAR(video.FlashSeconds().value_or(-1), fixtures::kFlashSeconds, 0.001);
  EXPECT_NEAR(FlashToBeep(output), 0.0, kHalfFrame);
}

// An 80 ms hole after the first picture: the pictures after it keep their
// times (the first is shown once more), so the flash comes when it did.
TEST_F(PictureTimingTest, AStepAfterTheFirstPictureKeepsTheLaterPicturesOnTime) {
  constexpr double kStep = 1.0 / fixtures::kFrameRate;
  const fs::path stepped = folder / "stepped.mkv";
  bool firstPicture = true;
  CopyRetimed(fixtures::FixturePath(fixtures::kH264Aac), stepped,
              [&](AVPacket& packet, const AVStream& stream) {
                if (!IsVideo(stream)) return;
                if (!firstPicture) {
                  packet.pts += Ticks(kStep, stream.time_base);
                  packet.dts += Ticks(kStep, stream.time_base);
                }
                firstPicture = false;
              });
  const double sourceFlash = testing::DecodeVideo(stepped).FlashSeconds().value_or(-1);
  ASSERT_NEAR(sourceFlash, fixtures::kFlashSeconds + kStep, 0.001);
  for (const char* options : {"vcodec=mpeg4\nan", "vcodec=libx264\nan"}) {
    SCOPED_TRACE(options);
    const fs::path output = folder / "out.mp4";
    ASSERT_EQ(Convert(stepped.string(), "", output, options), "");
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    EXPECT_NEAR(video.FlashSeconds().value_or(-1), sourceFlash, kHalfFrame);
    EXPECT_NEAR(video.frames.back().seconds, (fixtures::kFrameCount) / double{fixtures::kFrameRate},
                kHalfFrame);
    fs::remove(output);
  }
}

// Timestamps stuck at 0.5 s from there on, in both streams: the times come
// from the frame rate and the samples instead, so nothing is dropped and the
// flash and the beep stay together.
TEST_F(PictureTimingTest, StuckTimestampsTakeTheirTimesFromRateAndSamples) {
  constexpr double kStuckAt = 0.5;
  const fs::path stuck = folder / "stuck.mkv";
  CopyRetimed(fixtures::FixturePath(fixtures::kH264Aac), stuck,
              [&](AVPacket& packet, const AVStream& stream) {
                const int64_t at = Ticks(kStuckAt, stream.time_base);
                if (packet.dts < at) return;
                packet.dts = at;
                packet.pts = at;
              });
  for (const char* options :
       {"vcodec=mpeg4\nacodec=aac\nasync=1", "vcodec=libx264\nacodec=aac\nasync=1"}) {
    SCOPED_TRACE(options);
    const fs::path output = folder / "out.mp4";
    ASSERT_EQ(Convert(stuck.string(), "", output, options), "");
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    EXPECT_NEAR(video.FrameCount(), fixtures::kFrameCount, 1);
    EXPECT_NEAR(video.FlashSeconds().value_or(-1), fixtures::kFlashSeconds, kHalfFrame);
    EXPECT_NEAR(FlashToBeep(output), 0.0, kHalfFrame);
    EXPECT_NEAR(testing::DecodeAudio(output).DurationSeconds(), fixtures::kDurationSeconds, 0.1);
    fs::remove(output);
  }
}

// The pictures of a changed rate were a picture late whenever the rate went
// down (30 to 25 fps: 40 ms; to the PSP's 14.985: up to 95 ms): a picture
// was dropped only once it was more than a slot behind. Each slot now shows
// the picture on screen at its middle, so the flash meets the beep and every
// picture's marker tells a source time within half a slot of the slot's own.
TEST_F(PictureTimingTest, RateChangesKeepEveryPictureInStep) {
  struct Case {
    const char* source;
    int sourceRate;
    const char* options;
    AVRational rate;
  };
  const Case cases[] = {
      {fixtures::kH264At30, fixtures::kNtscFrameRate, "r=25", {25, 1}},
      {fixtures::kH264At30, fixtures::kNtscFrameRate, "r=24", {24, 1}},
      {fixtures::kH264At30, fixtures::kNtscFrameRate, "r=30000/1001", {30000, 1001}},
      {fixtures::kH264Aac, fixtures::kFrameRate, "r=15000/1001", {15000, 1001}},
      {fixtures::kH264Aac,
       fixtures::kFrameRate,
       "r=15000/1001\nvfilters=scale=368:208",
       {15000, 1001}},
      {fixtures::kH264Aac, fixtures::kFrameRate, "r=30", {30, 1}},
      {fixtures::kH264At24, fixtures::kFilmFrameRate, "r=30", {30, 1}},
      {fixtures::kH264At24, fixtures::kFilmFrameRate, "r=25", {25, 1}},
  };
  // The marker's place is a whole pixel: 1/100 s of its motion.
  constexpr double kMarkerSlack = 1.2 / (fixtures::kMarkerStepPixels * fixtures::kFrameRate);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options);
    const fs::path output = folder / "rate.mp4";
    ASSERT_EQ(Convert(c.source, "", output, std::string("vcodec=mpeg4\nacodec=aac\n") + c.options),
              "");
    const double slot = av_q2d(av_inv_q(c.rate));
    const double sourcePicture = 1.0 / c.sourceRate;
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    EXPECT_EQ(video.FrameCount(), std::lround(fixtures::kDurationSeconds / slot));
    EXPECT_NEAR(FlashToBeep(output), 0.0, 0.005);
    const double width = video.width;
    for (const testing::VideoFrameFacts& frame : video.frames) {
      if (!frame.markerCentreX) continue;
      const double left = *frame.markerCentreX * 320 / width - fixtures::kMarkerWidthPixels / 2.0;
      const double shown = left / (fixtures::kMarkerStepPixels * fixtures::kFrameRate);
      // The picture on screen at the slot's middle started after the
      // middle less a source picture.
      EXPECT_LE(shown - frame.seconds, slot / 2 + kMarkerSlack) << "at " << frame.seconds;
      EXPECT_GE(shown - frame.seconds, slot / 2 - sourcePicture - kMarkerSlack)
          << "at " << frame.seconds;
    }
    fs::remove(output);
  }
}

// A highest rate (a device's, option "fpsmax") brings faster pictures down
// to it, also those of an "r" above it, and leaves slower ones at their own
// rate: no picture is shown twice.
TEST_F(PictureTimingTest, AHighestRateBringsOnlyFasterPicturesDown) {
  struct Case {
    const char* source;
    const char* options;
    int rate;
  };
  const Case cases[] = {
      {fixtures::kH264At30, "fpsmax=25", 25},
      {fixtures::kH264At24, "fpsmax=30", fixtures::kFilmFrameRate},
      {fixtures::kH264Aac, "fpsmax=30000/1001", fixtures::kFrameRate},
      {fixtures::kH264Aac, "r=50\nfpsmax=30", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options);
    const fs::path output = folder / "capped.mp4";
    ASSERT_EQ(
        Convert(c.source, "", output, std::string("vcodec=libx264\nacodec=aac\n") + c.options), "");
    const testing::MediaSummary summary = testing::SummariseMedia(output);
    ASSERT_EQ(summary.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_DOUBLE_EQ(summary.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0].frameRate, c.rate);
    EXPECT_EQ(testing::DecodeVideo(output).FrameCount(), fixtures::kDurationSeconds * c.rate);
    EXPECT_NEAR(FlashToBeep(output), 0.0, 0.005);
    fs::remove(output);
  }
  EXPECT_NE(Convert(fixtures::kH264Aac, "", folder / "bad.mp4", "vcodec=libx264\nfpsmax=fast"), "");
}

}  // namespace
}  // namespace ombrel
