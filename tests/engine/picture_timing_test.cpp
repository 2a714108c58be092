// Pictures keep their times in the output, against the sound: AVI's first
// picture slot is not left empty by sound stamped before zero, a step in the
// pictures' timing (a hole after the first picture, as cameras write) does
// not move every later picture a frame early, and timestamps stuck at one
// value lose no picture and no step.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ombrel
