/*
 * Checks the times, bit rate and tags that GetFileInfo reports. Exact values come from contexts
 * built in memory, which SetTag fills before the probe attaches to them; catalogue files loaded
 * from disk are compared within a tolerance. Durations and start times are in microseconds, the
 * creation time in whole seconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "probe/metadata_values.h"
#include "probe_test.h"
#include "synthetic_context.h"

namespace ombrel {
namespace {

using testing::ProbeTest;
using ProbeFileInfoTest = ProbeTest;

// One second in the unit of StartTime and Duration: multiplying by it sets up a context, dividing
// by it gives seconds for comparison.
constexpr int64_t kSecond = 1000000;

// Digits count from the very first character up to the first other one, so "3/12" gives 3. A minus
// sign is no digit, which makes "-4" give 0, and a number too large gives 0 instead of a clipped
// value.
TEST(ProbeMetadataNumbers, LeadingNumber) {
  const struct {
    const char* text;
    int number;
  } cases[] = {
      {"2009", 2009},
      {"2009-05-01", 2009},
      {"2009-05-01T10:00:00Z", 2009},
      {"3/12", 3},
      {"07", 7},
      {"", 0},
      {"track 3", 0},
      {"-4", 0},
      {"99999999999", 0},  // does not fit an int
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.number) << c.text;
}

// The dictionary copies key and value, so temporary strings may be passed. A failed assertion
// leaves only this helper; the calling test goes on.
void SetTag(AVFormatContext& context, const char* key, const std::string& value) {
  ASSERT_GE(lav::av_dict_set(&context.metadata, key, value.c_str(), 0), 0) << key;
}

// 2010-01-02 is day 14611 after 1970-01-01: 14611 * 86400 + 11045 seconds for 03:04:05 gives
// 1262401445. A missing, empty or unreadable tag gives 0.
TEST_F(ProbeFileInfoTest, CreationTimeAsSecondsSince1970) {
  const struct {
    const char* tag;  // nullptr: no tag
    int64_t seconds;
  } cases[] = {
      {"2010-01-02T03:04:05.000000Z", 1262401445},
      {"1970-01-01T00:00:10Z", 10},
      {nullptr, 0},
      {"", 0},
      {"yesterday", 0},
  };
  for (const auto& c : cases) {
    FormatContextPtr context = testing::ContextWithStreams({});
    if (c.tag != nullptr) SetTag(*context, "creation_time", c.tag);
    probe.Attach(context.get());
    EXPECT_EQ(probe.GetFileInfo().Timestamp, c.seconds) << (c.tag ? c.tag : "(none)");
    // The context lasts for one pass of the loop and the probe for the whole test, so the probe
    // lets go of it first.
    probe.Close();
  }
}

TEST_F(ProbeFileInfoTest, ReadsTimesAndTagsOfTheContext) {
  FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_VIDEO});
  context->start_time = 1500000;
  context->duration = 65 * kSecond;
  context->bit_rate = 384000;
  SetTag(*context, "title", "Clip");
  SetTag(*context, "artist", "Someone");
  SetTag(*context, "copyright", "(c) us");
  // Longer than its field: of 600 characters the first 511 come back, and of the genre's 40 the
  // first 31. An overlong tag is cut, not dropped.
  SetTag(*context, "comment", std::string(600, 'c'));
  SetTag(*context, "album", "Album \xC3\xA9t\xC3\xA9");
  SetTag(*context, "date", "2009-05-01");
  SetTag(*context, "track", "3/12");
  SetTag(*context, "genre", std::string(40, 'g'));
  probe.Attach(context.get());

  const ProbeFileInfo info = probe.GetFileInfo();
  EXPECT_EQ(info.StartTime, 1500000);
  EXPECT_EQ(info.Duration, 65 * kSecond);
  EXPECT_EQ(info.BitRate, 384000);
  EXPECT_EQ(FixedTextView(info.Title), "Clip");
  EXPECT_EQ(FixedTextView(info.Author), "Someone");
  EXPECT_EQ(FixedTextView(info.Copyright), "(c) us");
  EXPECT_EQ(FixedTextView(info.Comment), std::string(511, 'c'));
  EXPECT_EQ(FixedTextView(info.Album), "Album \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(info.Year, 2009);
  EXPECT_EQ(info.Track, 3);
  EXPECT_EQ(FixedTextView(info.Genre), std::string(31, 'g'));
}

TEST_F(ProbeFileInfoTest, AbsentTagsGiveEmptyTextsAndZeros) {
  FormatContextPtr context = testing::ContextWithStreams({AVMEDIA_TYPE_AUDIO});
  probe.Attach(context.get());
  const ProbeFileInfo info = probe.GetFileInfo();
  // Genre is checked apart from this loop because its shorter text has another type, and the list
  // needs pointers of one type.
  for (const auto* text :
       {&info.Title, &info.Author, &info.Copyright, &info.Comment, &info.Album}) {
    EXPECT_EQ(FixedTextView(*text), "");
  }
  EXPECT_EQ(FixedTextView(info.Genre), "");
  EXPECT_EQ(info.Year, 0);
  EXPECT_EQ(info.Track, 0);
  EXPECT_EQ(info.Timestamp, 0);
}

// In seconds. Streams end on whole audio or video frames, so a file's length rarely matches the
// nominal one exactly.
constexpr double kTimeTolerance = 0.1;

TEST_F(ProbeFileInfoTest, DurationAndBitRateOfTheTestMedia) {
  const char* const names[] = {
      fixtures::kH264Aac, fixtures::kMpeg4Mp3,  fixtures::kMpeg2Ac3, fixtures::kMp3Only,
      fixtures::kMonoWav, fixtures::kVideoOnly, fixtures::kOddSize,  fixtures::kSubtitlesTwoAudio};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Loaded(name));
    const ProbeFileInfo info = probe.GetFileInfo();
    EXPECT_NEAR(static_cast<double>(info.Duration) / kSecond, fixtures::kDurationSeconds,
                kTimeTolerance);
    EXPECT_GT(info.BitRate, 0);
  }
}

// ASF counts its duration from zero: streams that start 1000 hours in last
// their content, not 1000 hours more.
TEST_F(ProbeFileInfoTest, ALateStartIsNoPartOfTheDuration) {
  ASSERT_TRUE(Loaded(fixtures::kStart1000h));
  const ProbeFileInfo info = probe.GetFileInfo();
  EXPECT_NEAR(static_cast<double>(info.Duration) / kSecond, fixtures::kStart1000hContentSeconds,
              kTimeTolerance);
  // The offset must still show up in StartTime; it is only kept out of Duration.
  EXPECT_NEAR(static_cast<double>(info.StartTime) / kSecond, fixtures::kStart1000hSeconds,
              kTimeTolerance);
}

TEST_F(ProbeFileInfoTest, StartTimeOfTheTestMedia) {
  const struct {
    const char* name;
    double startSeconds;
  } cases[] = {
      {fixtures::kH264Aac, 0},
      {fixtures::kSubtitlesTwoAudio, 0},
      {fixtures::kLateStart, fixtures::kLateStartSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Loaded(c.name));
    EXPECT_NEAR(static_cast<double>(probe.GetFileInfo().StartTime) / kSecond, c.startSeconds,
                kTimeTolerance);
  }
}

}  // namespace
}  // namespace ombrel
