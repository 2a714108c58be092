// Inputs timed as real files are: pictures on a phone's uneven 1/90000 s
// clock, timestamps that jump forward by an hour or back to 0 (recordings
// joined end to end), a hole in both streams, a header that claims 1000
// hours, and a file cut short. Each conversion ends within its content and
// keeps sound and pictures together; what was cut short says so.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fixture_catalogue.h"
#include "support/decoded_streams.h"
#include "support/media_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::DecodedStreamFacts;

// The outputs the presets make: MPEG-4 in MP4 and in AVI, H.264 in MP4; the
// sound keeps its place beside the pictures (async), as the front ends ask.
struct OutputKind {
  const char* name;
  const char* file;
  const char* options;
};

const OutputKind kOutputKinds[] = {
    {"MPEG-4 in MP4", "out.mp4",
     "vcodec=mpeg4\nb=1000k\nacodec=aac\nab=128k\nar=44100\nac=2\nasync=1"},
    {"MPEG-4 in AVI", "out.avi",
     "vcodec=mpeg4\nvtag=DIVX\nb=1000k\nacodec=libmp3lame\nab=128k\nar=44100\nac=2\nasync=1"},
    {"H.264 in MP4", "out.mp4",
     "vcodec=libx264\nb=1000k\nacodec=aac\nab=128k\nar=44100\nac=2\nasync=1"},
};

class SourceTimingTest : public testing::TranscodeTest {
 protected:
  bool ReceivesProgress() const override { return true; }
  void OnProgress(const ProgressReport& report) override { reports.push_back(report); }

  // Converts with two codec threads, as the front ends do on two cores: a
  // decoder then hands out its pictures a few packets late.
  std::string Convert(const std::string& input, const fs::path& output,
                      const std::string& outputOptions) {
    engine.Prepare();
    engine.SetThreadCount(2);
    reports.clear();
    if (!engine.OpenInputFile(MediaPath(input))) return engine.LastError();
    if (std::string failure = Parse(outputOptions); !failure.empty()) return failure;
    if (!engine.OpenOutputFile(output.string())) return engine.LastError();
    return Run();
  }

  std::vector<ProgressReport> reports;
};

const DecodedStreamFacts& StreamOf(const testing::DecodedStreams& streams, AVMediaType type) {
  static const DecodedStreamFacts none;
  const DecodedStreamFacts* found = streams.FirstOfType(type);
  EXPECT_NE(found, nullptr) << "no " << lav::av_get_media_type_string(type) << " stream";
  return found != nullptr ? *found : none;
}

// Picture time, in seconds, of every flash of the output.
std::vector<double> FlashTimes(const fs::path& file) {
  std::vector<double> times;
  bool inFlash = false;
  for (const testing::VideoFrameFacts& frame : testing::DecodeVideo(file).frames) {
    if (frame.isFlash && !inFlash) times.push_back(frame.seconds);
    inFlash = frame.isFlash;
  }
  return times;
}

// A phone's clip: its rate as it is would give a time base MPEG-4 refuses.
// Every output converts, lasts as long as the source and shows the flash at
// its time.
TEST_F(SourceTimingTest, PhoneTimedPicturesConvertWithEveryEncoder) {
  const double lastEnd =
      static_cast<double>(fixtures::PhoneFrameTicks(fixtures::kPhoneFrameCount)) /
      fixtures::kPhoneTimeBase;
  for (const OutputKind& kind : kOutputKinds) {
    SCOPED_TRACE(kind.name);
    const fs::path output = folder / kind.file;
    ASSERT_EQ(Convert(fixtures::kPhoneVfr, output, kind.options), "");
    EXPECT_TRUE(engine.Finished());
    const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
    const DecodedStreamFacts& video = StreamOf(streams, AVMEDIA_TYPE_VIDEO);
    EXPECT_NEAR(video.SpanSeconds(), lastEnd, 0.1);
    EXPECT_EQ(streams.TotalDecodingErrors(), 0);
    const std::vector<double> flashes = FlashTimes(output);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_NEAR(flashes[0], fixtures::kFlashSeconds, 0.04);
    fs::remove(output);
  }
}

// A jump of an hour in both streams is a break in the timing, not an hour
// of pictures to fill: the output holds the 4 s of content, and its flashes
// stand 2 s apart, with the beeps.
TEST_F(SourceTimingTest, AJumpOfAnHourIsSkippedNotFilled) {
  for (const OutputKind& kind : kOutputKinds) {
    SCOPED_TRACE(kind.name);
    const fs::path output = folder / kind.file;
    ASSERT_EQ(Convert(fixtures::kJumpForward, output, kind.options), "");
    EXPECT_TRUE(engine.Finished());
    const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
    EXPECT_NEAR(StreamOf(streams, AVMEDIA_TYPE_VIDEO).SpanSeconds(), 4.0, 0.1);
    EXPECT_NEAR(StreamOf(streams, AVMEDIA_TYPE_AUDIO).SpanSeconds(), 4.0, 0.15);
    EXPECT_LE(StreamOf(streams, AVMEDIA_TYPE_VIDEO).frameCount, 2 * fixtures::kFrameCount + 2);
    const std::vector<double> flashes = FlashTimes(output);
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_NEAR(flashes[1] - flashes[0], 2.0, 0.05);
    fs::remove(output);
  }
}

// Two recordings joined end to end (the timestamps of both streams go back
// to 0 at 2 s): all 4 s of each stream are kept, one after the other, the
// second flash 2 s after the first and with its beep.
TEST_F(SourceTimingTest, JoinedRecordingsKeepAllTheirContentInStep) {
  for (const OutputKind& kind : kOutputKinds) {
    SCOPED_TRACE(kind.name);
    const fs::path output = folder / kind.file;
    ASSERT_EQ(Convert(fixtures::kJumpBack, output, kind.options), "");
    EXPECT_TRUE(engine.Finished());
    const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
    const DecodedStreamFacts& video = StreamOf(streams, AVMEDIA_TYPE_VIDEO);
    const DecodedStreamFacts& audio = StreamOf(streams, AVMEDIA_TYPE_AUDIO);
    EXPECT_NEAR(video.SpanSeconds(), 4.0, 0.1);
    EXPECT_NEAR(audio.SpanSeconds(), 4.0, 0.15);
    EXPECT_NEAR(video.frameCount, 2 * fixtures::kFrameCount, 2);
    const std::vector<double> flashes = FlashTimes(output);
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_NEAR(flashes[0], fixtures::kFlashSeconds, 0.05);
    EXPECT_NEAR(flashes[1], fixtures::kFlashSeconds + 2.0, 0.05);
    fs::remove(output);
  }
}

// A one-second hole in both streams is the content's own timing: kept, the
// sound filled with silence, so that after it the flash and the beep still
// come together, also in AVI, which cannot leave a hole in its sound.
TEST_F(SourceTimingTest, AHoleInBothStreamsKeepsItsTimeAndTheirStep) {
  for (const OutputKind& kind : kOutputKinds) {
    SCOPED_TRACE(kind.name);
    const fs::path output = folder / kind.file;
    ASSERT_EQ(Convert(fixtures::kGap1s, output, kind.options), "");
    const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
    EXPECT_NEAR(StreamOf(streams, AVMEDIA_TYPE_VIDEO).SpanSeconds(), 5.0, 0.1);
    EXPECT_NEAR(StreamOf(streams, AVMEDIA_TYPE_AUDIO).decodedSeconds, 5.0, 0.15);
    const std::vector<double> flashes = FlashTimes(output);
    ASSERT_EQ(flashes.size(), 2u);
    const double secondFlash = fixtures::kFlashSeconds + 2.0 + fixtures::kGapSeconds;
    EXPECT_NEAR(flashes[1], secondFlash, 0.05);
    // The beep of the second half, found in it alone.
    const testing::DecodedAudio sound = testing::DecodeAudio(output);
    testing::DecodedAudio secondHalf = sound;
    const size_t from = sound.IndexAt(secondFlash - 0.5);
    secondHalf.samples.erase(secondHalf.samples.begin(),
                             secondHalf.samples.begin() + static_cast<std::ptrdiff_t>(from));
    secondHalf.startSeconds = sound.startSeconds + static_cast<double>(from) / sound.sampleRate;
    const std::optional<double> beep = testing::FindBeepStart(secondHalf);
    ASSERT_TRUE(beep.has_value());
    EXPECT_NEAR(*beep, flashes[1], 0.045);
    fs::remove(output);
  }
}

// 1000 hours that are no length: a header that says the file lasts 1000
// hours, of 5 s of streams; and streams whose timestamps start 1000 hours
// in, which ASF counts into its duration. The conversion lasts 5 s from
// zero, its progress counts to about 5 s (not to 1000 hours, where it would
// stand at 0% for good), and it is complete.
TEST_F(SourceTimingTest, ThousandHoursThatTheStreamsContradictAreNoDuration) {
  const struct {
    const char* source;
    double contentSeconds;
  } cases[] = {{fixtures::kHeader1000h, fixtures::kHeader1000hContentSeconds},
               {fixtures::kStart1000h, fixtures::kStart1000hContentSeconds}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    reports.clear();
    const fs::path output = folder / "out.mp4";
    ASSERT_EQ(Convert(c.source, output, kOutputKinds[0].options), "");
    EXPECT_TRUE(engine.Finished());
    EXPECT_EQ(engine.IncompleteReason(), "");
    const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
    const testing::DecodedStreamFacts& video = StreamOf(streams, AVMEDIA_TYPE_VIDEO);
    EXPECT_NEAR(video.SpanSeconds(), c.contentSeconds, 0.1);
    EXPECT_NEAR(video.firstSeconds.value_or(-1), 0.0, 0.1);
    ASSERT_FALSE(reports.empty());
    const ProgressReport& last = reports.back();
    EXPECT_NEAR(static_cast<double>(last.totalDurationMs) / 1000, c.contentSeconds, 0.5);
    EXPECT_GE(last.currentDurationMs * 100 / last.totalDurationMs, 95);
    fs::remove(output);
  }
}

// A file cut short (the first 60% of a Matroska file, as a download that
// stopped): converted as far as it goes, and reported as incomplete with how
// far it got, not as finished; the output is kept and plays.
TEST_F(SourceTimingTest, AnInputCutShortIsIncompleteWithHowFarItGot) {
  const fs::path whole = folder / "whole.mkv";
  ASSERT_EQ(Convert(fixtures::kH264Aac, whole, "vcodec=copy\nacodec=copy"), "");
  const fs::path cut = folder / "cut.mkv";
  fs::copy_file(whole, cut);
  fs::resize_file(cut, fs::file_size(whole) * 6 / 10);
  const fs::path output = folder / "out.mp4";
  ASSERT_EQ(Convert(cut.string(), output, kOutputKinds[0].options), "");
  EXPECT_FALSE(engine.Finished());
  const std::string reason = engine.IncompleteReason();
  EXPECT_TRUE(reason.starts_with("input ended early at 0:01.") && reason.ends_with(" of 0:02.0"))
      << reason;
  const testing::DecodedStreams streams = testing::DecodeEveryStream(output);
  const double converted = StreamOf(streams, AVMEDIA_TYPE_VIDEO).SpanSeconds();
  EXPECT_GT(converted, 0.5);
  EXPECT_LT(converted, 1.8);
  EXPECT_EQ(streams.TotalDecodingErrors(), 0);

  // The whole file is complete.
  ASSERT_EQ(Convert(fixtures::kH264Aac, output, kOutputKinds[0].options), "");
  EXPECT_TRUE(engine.Finished());
  EXPECT_EQ(engine.IncompleteReason(), "");
}

}  // namespace
}  // namespace ombrel
