#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "support/media_input.h"
#include "support/media_summary.h"
#include "support/video_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TranscodeTest;
using StreamCopyTest = TranscodeTest;

struct PacketFacts {
  std::map<int, int> counts;  // packets of each stream, by stream index
  double firstSeconds = 1e9;  // earliest presentation time
  double endSeconds = -1e9;   // latest presentation end
  double Span() const { return endSeconds - firstSeconds; }
};

PacketFacts ReadPackets(const fs::path& file) {
  InputContextPtr input = testing::OpenMedia(file);
  PacketFacts facts;
  PacketPtr packet(lav::av_packet_alloc());
  while (lav::av_read_frame(input.get(), packet.get()) >= 0) {
    ++facts.counts[packet->stream_index];
    if (packet->pts != AV_NOPTS_VALUE) {
      const AVRational base = input->streams[packet->stream_index]->time_base;
      const double start = testing::SecondsOf(packet->pts, base);
      facts.firstSeconds = std::min(facts.firstSeconds, start);
      facts.endSeconds =
          std::max(facts.endSeconds, start + testing::SecondsOf(packet->duration, base));
    }
    lav::av_packet_unref(packet.get());
  }
  return facts;
}

TEST_F(StreamCopyTest, EveryFixtureIsCopiedWhole) {
  const struct {
    const char* input;
    const char* output;
    double startSeconds = 0;  // where the output's muxer starts its clock
  } cases[] = {
      {fixtures::kH264Aac, "h264_aac.mkv"},
      {fixtures::kMpeg4Mp3, "mpeg4_mp3.mkv"},
      {fixtures::kMpeg2Ac3, "mpeg2_ac3.mpg", fixtures::kMpeg2Ac3StartSeconds},
      {fixtures::kMp3Only, "tone.mp3"},
      {fixtures::kMonoWav, "mono.wav"},
      {fixtures::kVideoOnly, "video_only.mp4"},
      {fixtures::kOddSize, "odd_size.mkv"},
      {fixtures::kLateStart, "late_start.mp4"},
      {fixtures::kSubtitlesTwoAudio, "subs.mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const fs::path output = folder / c.output;
    ASSERT_EQ(Convert(c.input, "", output, "vcodec=copy\nacodec=copy\nscodec=copy"), "");
    EXPECT_TRUE(engine.Finished());
    const testing::MediaSummary source = testing::SummariseMedia(MediaPath(c.input));
    const testing::MediaSummary copy = testing::SummariseMedia(output);
    const PacketFacts sourcePackets = ReadPackets(MediaPath(c.input));
    const PacketFacts copiedPackets = ReadPackets(output);
    // The output takes the first stream of each kind.
    int outputIndex = 0;
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
      const auto streams = source.StreamsOfType(type);
      if (streams.empty()) continue;
      ASSERT_LT(outputIndex, static_cast<int>(copy.streams.size()));
      const testing::StreamSummary& copied = copy.streams[outputIndex];
      EXPECT_EQ(copied.type, type);
      EXPECT_EQ(copied.codecName, streams[0].codecName);
      EXPECT_EQ(copiedPackets.counts.at(outputIndex), sourcePackets.counts.at(streams[0].index))
          << type;
      ++outputIndex;
    }
    EXPECT_EQ(static_cast<int>(copy.streams.size()), outputIndex);
    // The copy starts where its muxer's clock does and lasts as long,
    // within a frame (a sound stream left out can end a little later).
    EXPECT_NEAR(copiedPackets.firstSeconds, c.startSeconds, 0.001);
    EXPECT_NEAR(copiedPackets.Span(), sourcePackets.Span(), 1.0 / fixtures::kFrameRate);
  }
}

// Writes the video of source from its skip-th packet on into target (an
// MKV), so that it starts with pictures that are not key frames.
void WriteVideoFromPacket(const fs::path& source, const fs::path& target, int skip) {
  InputContextPtr input = testing::OpenMedia(source);
  const int video = lav::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVFormatContext* allocated = nullptr;
  lav::avformat_alloc_output_context2(&allocated, nullptr, nullptr, target.c_str());
  FormatContextPtr output(allocated);
  AVStream* stream = lav::avformat_new_stream(output.get(), nullptr);
  lav::avcodec_parameters_copy(stream->codecpar, input->streams[video]->codecpar);
  stream->time_base = input->streams[video]->time_base;
  ASSERT_GE(lav::avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(lav::avformat_write_header(output.get(), nullptr), 0);
  PacketPtr packet(lav::av_packet_alloc());
  for (int index = 0; lav::av_read_frame(input.get(), packet.get()) >= 0;) {
    if (packet->stream_index == video && index++ >= skip) {
      lav::av_packet_rescale_ts(packet.get(), input->streams[video]->time_base, stream->time_base);
      packet->stream_index = 0;
      ASSERT_GE(lav::av_interleaved_write_frame(output.get(), packet.get()), 0);
    }
    lav::av_packet_unref(packet.get());
  }
  lav::av_write_trailer(output.get());
  lav::avio_closep(&output->pb);
}

TEST_F(StreamCopyTest, CopyingStartsAtTheFirstKeyFrame) {
  const fs::path late = folder / "late_key.mkv";
  WriteVideoFromPacket(MediaPath(fixtures::kVideoOnly), late, 5);  // key frames at 0 and 25
  const PacketFacts source = ReadPackets(late);
  ASSERT_EQ(source.counts.at(0), fixtures::kFrameCount - 5);
  const fs::path output = folder / "copy.mkv";
  ASSERT_EQ(Convert(late.string(), "", output, "vcodec=copy"), "");
  EXPECT_EQ(ReadPackets(output).counts.at(0), fixtures::kFrameCount - fixtures::kFlashFrame);
  // The first picture written is the key frame: the flash.
  const testing::DecodedVideo video = testing::DecodeVideo(output);
  ASSERT_FALSE(video.frames.empty());
  EXPECT_TRUE(video.frames.front().isFlash);
}

TEST_F(StreamCopyTest, LimitsEndTheOutput) {
  const fs::path timed = folder / "timed.mkv";
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", timed, "vcodec=copy\nacodec=copy\nt=1"), "");
  EXPECT_TRUE(engine.Finished());
  const PacketFacts timedPackets = ReadPackets(timed);
  // Pictures come out of order: up to two frames past the limit are written.
  EXPECT_NEAR(timedPackets.Span(), 1.0, 2.0 / fixtures::kFrameRate + 0.01);

  const fs::path counted = folder / "counted.mkv";
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", counted, "vcodec=copy\nacodec=copy\nvframes=10"), "");
  EXPECT_EQ(ReadPackets(counted).counts.at(0), 10);

  // A transport stream is written as it goes: the size stops at the first
  // check past the limit.
  const fs::path sized = folder / "sized.ts";
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", sized, "vcodec=copy\nacodec=copy\nfs=20000"), "");
  const auto size = fs::file_size(sized);
  EXPECT_GT(size, 20000u);
  EXPECT_LT(size, 20000u + 4096);
}

using namespace std::chrono_literals;

// Processor time a thread has used.
std::chrono::nanoseconds CpuTimeOf(std::thread& thread) {
  clockid_t clock{};
  pthread_getcpuclockid(thread.native_handle(), &clock);
  timespec used{};
  clock_gettime(clock, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// At real-time speed (option "re") a conversion lasts as long as its input,
// long enough to be stopped or paused on the way.
TEST_F(StreamCopyTest, AStopEndsWithAPlayableShorterOutput) {
  const fs::path output = folder / "stopped.mkv";
  ASSERT_EQ(Open(fixtures::kH264Aac, "re", output, "vcodec=copy\nacodec=copy"), "");
  EXPECT_EQ(RunAndStopAfter(400ms), "");
  EXPECT_FALSE(engine.Finished());
  const PacketFacts written = ReadPackets(output);
  EXPECT_GT(written.Span(), 0.1);
  EXPECT_LT(written.Span(), 1.5);
  EXPECT_GT(testing::DecodeVideo(output).FrameCount(), 0);
}

TEST_F(StreamCopyTest, APausedConversionWaitsWithoutWorkingAndGoesOn) {
  const fs::path output = folder / "paused.mkv";
  ASSERT_EQ(Open(fixtures::kH264Aac, "re", output, "vcodec=copy\nacodec=copy"), "");
  std::string failure = "not run";
  std::thread worker([&] { failure = Run(); });
  std::this_thread::sleep_for(300ms);
  engine.SetPauseRequested(true);
  std::this_thread::sleep_for(200ms);  // to the next check point
  const auto before = CpuTimeOf(worker);
  std::this_thread::sleep_for(1s);
  EXPECT_LT(CpuTimeOf(worker) - before, 20ms);
  engine.SetPauseRequested(false);
  worker.join();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(engine.Finished());
  EXPECT_EQ(ReadPackets(output).counts.at(0), fixtures::kFrameCount);
}

TEST_F(StreamCopyTest, AStopEndsAPause) {
  const fs::path output = folder / "paused.mkv";
  ASSERT_EQ(Open(fixtures::kH264Aac, "re", output, "vcodec=copy\nacodec=copy"), "");
  std::string failure = "not run";
  std::thread worker([&] { failure = Run(); });
  std::this_thread::sleep_for(200ms);
  engine.SetPauseRequested(true);
  std::this_thread::sleep_for(200ms);
  engine.RequestStop();
  worker.join();
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(engine.Finished());
  EXPECT_FALSE(engine.PauseRequested());
  EXPECT_GT(ReadPackets(output).counts.at(0), 0);
}

}  // namespace
}  // namespace ombrel
