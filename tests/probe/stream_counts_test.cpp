/*
 * Checks the stream totals and first-stream indices that a probe reports. Synthetic contexts cover
 * mixed, data-only and empty layouts, while catalogue files show what real containers yield.
 * ExpectCounts compares the seven answers at once, so the open and the closed state go through the
 * same checks. Indices are positions among all streams of the context, not within one kind.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "probe_test.h"
#include "synthetic_context.h"

namespace ombrel {
namespace {

using testing::ProbeTest;
using ProbeStreamCountsTest = ProbeTest;

struct ExpectedCounts {
  int streams;
  int video;
  int audio;
  int subtitle;
  int firstVideo;
  int firstAudio;
  int firstSubtitle;
};

void ExpectCounts(const TAVProbe& probe, const ExpectedCounts& expected) {
  EXPECT_EQ(probe.StreamCount(), expected.streams);
  EXPECT_EQ(probe.VideoStreamCount(), expected.video);
  EXPECT_EQ(probe.AudioStreamCount(), expected.audio);
  EXPECT_EQ(probe.SubtitleStreamCount(), expected.subtitle);
  EXPECT_EQ(probe.FirstVideoStream(), expected.firstVideo);
  EXPECT_EQ(probe.FirstAudioStream(), expected.firstAudio);
  EXPECT_EQ(probe.FirstSubtitleStream(), expected.firstSubtitle);
}

// A probe with nothing open gives -1 even for the totals. An open context without streams gives
// totals of 0, and -1 just for the first-stream indices.
constexpr ExpectedCounts kNothingOpen = {-1, -1, -1, -1, -1, -1, -1};

TEST_F(ProbeStreamCountsTest, CountsEachKindAndFindsItsFirstStream) {
  constexpr auto V = AVMEDIA_TYPE_VIDEO;
  constexpr auto A = AVMEDIA_TYPE_AUDIO;
  constexpr auto S = AVMEDIA_TYPE_SUBTITLE;
  constexpr auto D = AVMEDIA_TYPE_DATA;
  const struct {
    const char* layout;
    std::initializer_list<AVMediaType> kinds;
    // In the order of ExpectedCounts: for audio, video, subtitle, video that is 4 streams, 2
    // video, 1 audio, 1 subtitle, then first video 1, first audio 0, first subtitle 2.
    ExpectedCounts counts;
  } cases[] = {
      {"video, audio, audio", {V, A, A}, {3, 1, 2, 0, 0, 1, -1}},
      {"audio, video, subtitle, video", {A, V, S, V}, {4, 2, 1, 1, 1, 0, 2}},
      {"data, subtitle, audio", {D, S, A}, {3, 0, 1, 1, -1, 2, 1}},
      {"data only", {D, D}, {2, 0, 0, 0, -1, -1, -1}},
      {"no streams", {}, {0, 0, 0, 0, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    FormatContextPtr context = testing::ContextWithStreams(c.kinds);
    // The probe gets a bare pointer and the local smart pointer keeps the context alive, so Close
    // comes before the end of the pass.
    probe.Attach(context.get());
    ExpectCounts(probe, c.counts);
    EXPECT_EQ(probe.ProgramCount(), 0);
    probe.Close();
    ExpectCounts(probe, kNothingOpen);
    EXPECT_EQ(probe.ProgramCount(), -1);
  }
}

TEST_F(ProbeStreamCountsTest, CountsOfTheTestMedia) {
  const struct {
    const char* name;
    int streams;
    int video;
    int audio;
  } cases[] = {
      {fixtures::kH264Aac, 2, 1, 1},
      {fixtures::kMpeg4Mp3, 2, 1, 1},
      {fixtures::kMpeg2Ac3, 2, 1, 1},
      {fixtures::kMp3Only, 1, 0, 1},
      {fixtures::kMonoWav, 1, 0, 1},
      {fixtures::kVideoOnly, 1, 1, 0},
      {fixtures::kOddSize, 2, 1, 1},
      {fixtures::kLateStart, 2, 1, 1},
      // A cover picture counts as a stream, not as video.
      {fixtures::kMp3WithCover, 2, 0, 1},
      {fixtures::kM4aWithCover, 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Loaded(c.name));
    EXPECT_EQ(probe.StreamCount(), c.streams);
    EXPECT_EQ(probe.VideoStreamCount(), c.video);
    EXPECT_EQ(probe.AudioStreamCount(), c.audio);
    EXPECT_EQ(probe.SubtitleStreamCount(), 0);
    EXPECT_EQ(probe.FirstSubtitleStream(), -1);
    // Only the presence of a first stream is compared, so the table need not fix the stream order
    // of each file.
    EXPECT_EQ(probe.FirstVideoStream() >= 0, c.video > 0);
    EXPECT_EQ(probe.FirstAudioStream() >= 0, c.audio > 0);
  }
}

TEST_F(ProbeStreamCountsTest, ACoverPictureIsNoVideoStream) {
  ASSERT_TRUE(Loaded(fixtures::kMp3WithCover));
  EXPECT_EQ(probe.GetVideoInfo(), ProbeVideoInfo{});
  EXPECT_TRUE(Logged(0, "no video stream."));
  // The file has two streams, so index 1 is in range and is refused for its kind, with a different
  // message from the search above.
  EXPECT_EQ(probe.GetVideoInfo(1), ProbeVideoInfo{});
  EXPECT_TRUE(Logged(0, "stream #1 is not video stream."));
}

TEST_F(ProbeStreamCountsTest, VideoTwoAudioAndSubtitleInMatroska) {
  ASSERT_TRUE(Loaded(fixtures::kSubtitlesTwoAudio));
  // Video is stream 0, audio 1 and 2, subtitle 3.
  ExpectCounts(probe, {4, 1, 2, 1, 0, 1, 3});
}

}  // namespace
}  // namespace ombrel
