/*
 * Feeds option texts and typed setter calls to an engine and checks which OptionState fields
 * change and which message comes back. Parse takes one option or several separated by newlines and
 * gives "" on success, so a refusal is compared word for word. Each test reads the result through
 * options(), which shows the state the engine currently holds. Settings pile up within a test
 * until engine.Prepare() puts the defaults back, so the order of the steps matters wherever a
 * later check relies on an earlier value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "binding/library_log.h"
#include "binding/media_libraries.h"
#include "engine/engine_testing.h"
#include "engine_fixture.h"

namespace ombrel {
namespace {

using ValueOptionsTest = testing::EngineTest;

TEST_F(ValueOptionsTest, SwitchesTurnOn) {
  // The table pairs an option name with a pointer to the member it sets, so one loop can check the
  // value before and after. A switch sent to the wrong field fails under its own name.
  const std::pair<const char*, bool OptionState::*> switches[] = {
      {"dump", &OptionState::packetDump},           {"hex", &OptionState::hexDump},
      {"re", &OptionState::rateEmulation},          {"loop_input", &OptionState::loopInput},
      {"copyts", &OptionState::copyTimestamps},     {"shortest", &OptionState::stopAtShortest},
      {"xerror", &OptionState::exitOnError},        {"intra", &OptionState::intraOnly},
      {"vn", &OptionState::videoDisable},           {"sameq", &OptionState::sameQuality},
      {"deinterlace", &OptionState::deinterlace},   {"psnr", &OptionState::psnrEnabled},
      {"qphist", &OptionState::qpHistogramEnabled}, {"an", &OptionState::audioDisable},
      {"sn", &OptionState::subtitleDisable},        {"isync", &OptionState::inputSync}};
  for (const auto& [name, field] : switches) {
    EXPECT_FALSE(options().*field) << name;
    EXPECT_EQ(Parse(std::string(name)), "") << name;
    EXPECT_TRUE(options().*field) << name;
    // The value 1 is the one explicit value tried here that a switch accepts.
    EXPECT_EQ(Parse(std::string(name) + "=1"), "") << name;
  }
  // A switch cannot be turned off: a value that reads as "off" would turn it on.
  engine.Prepare();
  // Prepare has just cleared the field that the loop turned on, so the check after this one proves
  // that the refused text left it false.
  EXPECT_EQ(Parse("copyts=0"), "Option copyts is a switch: give it as copyts alone, not copyts=0");
  EXPECT_FALSE(options().copyTimestamps);
}

// The text route stores a negative number even where it makes little sense, such as a volume of
// -5. Callers that need a range check must not count on the parser for these options.
TEST_F(ValueOptionsTest, IntegersAreStoredWithoutChecks) {
  const std::pair<const char*, int OptionState::*> integers[] = {
      {"loop_output", &OptionState::loopOutput},   {"vsync", &OptionState::videoSyncMethod},
      {"async", &OptionState::audioSyncMethod},    {"vglobal", &OptionState::videoGlobalHeader},
      {"programid", &OptionState::programId},      {"vdt", &OptionState::videoDiscard},
      {"dc", &OptionState::intraDcPrecision},      {"vol", &OptionState::audioVolume},
      {"me_threshold", &OptionState::meThreshold}, {"top", &OptionState::topFieldFirst},
      {"vc", &OptionState::videoChannel}};
  for (const auto& [name, field] : integers) {
    EXPECT_EQ(Parse(std::string(name) + "=-5"), "") << name;
    EXPECT_EQ(options().*field, -5) << name;
  }
  engine.SetAudioVolume(-7);  // only the typed setter refuses negative volumes
  // Still the -5 from the loop: the setter dropped -7 without replacing the earlier value.
  EXPECT_EQ(options().audioVolume, -5);
}

// The decimal sign is a point. The comma form "1,5" is among the refused values of the next test.
TEST_F(ValueOptionsTest, NumbersUseAPoint) {
  const std::pair<const char*, float OptionState::*> numbers[] = {
      {"adrift_threshold", &OptionState::audioDriftThreshold},
      {"dts_delta_threshold", &OptionState::dtsDeltaThreshold},
      {"aq", &OptionState::audioQScale},
      {"muxdelay", &OptionState::muxMaxDelay},
      {"muxpreload", &OptionState::muxPreload}};
  for (const auto& [name, field] : numbers) {
    EXPECT_EQ(Parse(std::string(name) + "=0.25"), "") << name;
    EXPECT_FLOAT_EQ(options().*field, 0.25f) << name;
  }
}

// The whole text must be a number: "12x" fails for its tail and "" for having no digits. The 20
// digits given to fs are about 1e20, beyond the 9.2e18 or so that 64 signed bits hold, and are
// refused rather than clamped.
TEST_F(ValueOptionsTest, UnreadableValuesNameTheOption) {
  const std::pair<const char*, const char*> cases[] = {
      {"vframes=abc", "'abc' is not a valid integer value for option vframes"},
      {"vol=12x", "'12x' is not a valid integer value for option vol"},
      {"fs=99999999999999999999",
       "'99999999999999999999' is not a valid integer value for option fs"},
      {"dc=", "'' is not a valid integer value for option dc"},
      {"aq=1,5", "'1,5' is not a valid number value for option aq"},
      {"croptop=two", "'two' is not a valid integer value for option croptop"},
      {"qscale=high", "'high' is not a valid number value for option qscale"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(Parse(text), message) << text;
}

// Text that a floating-point parser may accept is still refused when the result is infinite, not a
// number or too large for a float: 1e39 fits a double, but a float ends near 3.4e38. For itsscale
// the message quotes the whole value, "0:inf", not just the part after the colon.
TEST_F(ValueOptionsTest, NumbersMustBeFiniteFloats) {
  const std::pair<const char*, const char*> cases[] = {
      {"muxpreload=inf", "'inf' is not a valid number value for option muxpreload"},
      {"muxdelay=nan", "'nan' is not a valid number value for option muxdelay"},
      {"aq=-infinity", "'-infinity' is not a valid number value for option aq"},
      {"adrift_threshold=1e39", "'1e39' is not a valid number value for option adrift_threshold"},
      {"qscale=nan", "'nan' is not a valid number value for option qscale"},
      {"itsscale=0:inf", "'0:inf' is not a valid number value for option itsscale"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(Parse(text), message) << text;
  // The refused texts changed nothing: 0.5 and 0.7 are the defaults, and the scale is still 0.
  EXPECT_FLOAT_EQ(options().muxPreload, 0.5f);
  EXPECT_FLOAT_EQ(options().muxMaxDelay, 0.7f);
  EXPECT_EQ(options().inputTimeScales[0][0], 0);
  EXPECT_EQ(Parse("muxdelay=1e10"), "");  // large but finite: kept, narrowed where used
  EXPECT_FLOAT_EQ(options().muxMaxDelay, 1e10f);
}

TEST_F(ValueOptionsTest, FrameLimitsAndFileSize) {
  // The size limit needs more than 32 bits: 5000000000 is above 4294967295.
  EXPECT_EQ(Parse("vframes=100\naframes=200\ndframes=3\nfs=5000000000"), "");
  EXPECT_EQ(options().maxFrames[kVideoFrames], 100);
  EXPECT_EQ(options().maxFrames[kAudioFrames], 200);
  EXPECT_EQ(options().maxFrames[kDataFrames], 3);
  // No option in the text limits subtitles, so their entry keeps the default, INT_MAX, while its
  // neighbours in the array change.
  EXPECT_EQ(options().maxFrames[kSubtitleFrames], INT_MAX);
  EXPECT_EQ(options().limitFileSize, 5000000000);
}

TEST_F(ValueOptionsTest, Durations) {
  // One hour is 3600 s, kept twice: as 3600000000 microseconds in recordingTime and as 3600000
  // milliseconds in totalDurationMs.
  EXPECT_EQ(Parse("t=1:00:00"), "");
  EXPECT_EQ(options().recordingTime, int64_t{3600000000});  // beyond 32 bits
  EXPECT_EQ(options().totalDurationMs, 3600000);

  EXPECT_EQ(Parse("t=0"), "");  // zero leaves the limit as it was
  EXPECT_EQ(options().recordingTime, int64_t{3600000000});
  // Zero is tried again from the defaults, to show that it sets neither field there: the limit
  // stays INT64_MAX and the total stays -1.
  engine.Prepare();
  EXPECT_EQ(Parse("t=0"), "");
  EXPECT_EQ(options().recordingTime, INT64_MAX);
  EXPECT_EQ(options().totalDurationMs, -1);

  // Both are stored in microseconds, so 90.5 s becomes 90500000. An offset may be negative, unlike
  // the start time given to the typed setter further down.
  EXPECT_EQ(Parse("ss=90.5\nitsoffset=-2"), "");
  EXPECT_EQ(options().startTime, 90500000);
  EXPECT_EQ(options().inputTsOffset, -2000000);

  EXPECT_EQ(Parse("t=soon"), "Invalid duration specification for t: soon");
  // Three fields, as in 1:00:00, are read as hours, minutes and seconds; a fourth makes the text
  // invalid.
  EXPECT_EQ(Parse("ss=1:2:3:4"), "Invalid duration specification for ss: 1:2:3:4");
}

TEST_F(ValueOptionsTest, TimestampIsADate) {
  EXPECT_EQ(Parse("timestamp=2026-12-15T10:00:00Z"), "");
  // Seconds since the start of 1970 in UTC; the Z in the text keeps the result independent of the
  // machine's time zone.
  EXPECT_EQ(options().recordTimestamp, 1797328800);
  EXPECT_EQ(Parse("timestamp=yesterday"), "Invalid date specification for timestamp: yesterday");
}

TEST_F(ValueOptionsTest, TypedTimeSettersIgnoreZero) {
  engine.SetRecordingTimeMs(0);
  // A negative start is ignored like a zero recording time, so both fields still hold their
  // defaults below.
  engine.SetStartTimeUs(-1);
  EXPECT_EQ(options().recordingTime, INT64_MAX);
  EXPECT_EQ(options().startTime, 0);
  engine.SetRecordingTimeMs(5000000);  // 83 minutes in milliseconds
  EXPECT_EQ(options().recordingTime, int64_t{5000000000});
}

TEST_F(ValueOptionsTest, StreamMaps) {
  // The part after the second separator names the stream to synchronise with. Numbers follow C's
  // prefixes, so 0x1 is 1 and 010 is 8, and a point separates as well as a colon.
  EXPECT_EQ(Parse("map=0:1\nmap=0.1:1.0\nmap=0x1:010"), "");
  ASSERT_EQ(options().streamMaps.size(), 3u);
  const StreamMap& plain = options().streamMaps[0];
  // Without a sync part the stream is its own sync source, hence 0, 1 twice. The extra parentheses
  // keep the macro from splitting the braces at their commas.
  EXPECT_EQ((std::array{plain.file, plain.stream, plain.syncFile, plain.syncStream}),
            (std::array{0, 1, 0, 1}));
  const StreamMap& synced = options().streamMaps[1];
  EXPECT_EQ((std::array{synced.file, synced.stream, synced.syncFile, synced.syncStream}),
            (std::array{0, 1, 1, 0}));
  EXPECT_EQ(options().streamMaps[2].file, 1);    // hexadecimal
  EXPECT_EQ(options().streamMaps[2].stream, 8);  // octal

  EXPECT_EQ(Parse("map_meta_data=1:0"), "");
  ASSERT_EQ(options().metaDataMaps.size(), 1u);
  // The output file comes first in the text and the input file second.
  EXPECT_EQ(options().metaDataMaps[0].outputFile, 1);
  EXPECT_EQ(options().metaDataMaps[0].inputFile, 0);
}

// Each table is filled exactly to its limit through the typed calls, so the next entry, given as
// text, is the first one refused. The second loop still succeeds with the stream maps full,
// because the tables are counted separately.
TEST_F(ValueOptionsTest, MapTablesHaveTheirLimits) {
  for (int i = 0; i < kMaxStreamMaps; ++i) engine.AddStreamMap("0:0");
  EXPECT_EQ(Parse("map=0:1"), "stream map count over MAX_STREAM_MAPS(400)");
  for (int i = 0; i < kMaxMetaDataMaps; ++i) engine.AddMetaDataMap("0:0");
  EXPECT_EQ(Parse("map_meta_data=0:0"), "meta data map count over MAX_META_DATA_MAPS(20)");
}

TEST_F(ValueOptionsTest, InputTimeScales) {
  EXPECT_EQ(Parse("itsscale=1:2.5"), "");
  EXPECT_DOUBLE_EQ(options().inputTimeScales[0][1], 2.5);
  // Index 20 is the first one past the end, and -1 gets the same message although it lies below
  // the range.
  EXPECT_EQ(Parse("itsscale=20:2"), "stream index over MAX_STREAMS(20)");
  EXPECT_EQ(Parse("itsscale=-1:2"), "stream index over MAX_STREAMS(20)");

  // The row is the number of inputs already open: 0 in the checks above, 1 after this call. A
  // scale therefore has to be given before the input it is meant for.
  EngineTesting::AdoptInputFile(engine, {});  // the next input's row is used
  EXPECT_EQ(Parse("itsscale=0:0.5"), "");
  EXPECT_DOUBLE_EQ(options().inputTimeScales[1][0], 0.5);
}

TEST_F(ValueOptionsTest, SoundSettings) {
  EXPECT_EQ(Parse("ar=22050\nac=1\nalang=eng\nslang=fra"), "");
  EXPECT_EQ(Parse("ar=0"), "Option ar takes a number above 0, not 0");
  EXPECT_EQ(Parse("ac=-1"), "Option ac takes a number above 0, not -1");
  // The refused 0 and -1 did not disturb the values set in the first text.
  EXPECT_EQ(options().audioSampleRate, 22050);
  EXPECT_EQ(options().audioChannels, 1);
  EXPECT_EQ(options().audioLanguage, "eng");
  EXPECT_EQ(options().subtitleLanguage, "fra");
}

TEST_F(ValueOptionsTest, PassNumber) {
  EXPECT_EQ(Parse("pass=2\npasslogfile=/tmp/stats"), "");
  EXPECT_EQ(options().passNumber, 2);
  EXPECT_EQ(options().passLogFileName, "/tmp/stats");
  // 3 and 0 are the nearest values on either side of the allowed pair.
  EXPECT_EQ(Parse("pass=3"), "pass number can be only 1 or 2");
  EXPECT_EQ(Parse("pass=0"), "pass number can be only 1 or 2");
}

TEST_F(ValueOptionsTest, VerbositySetsTheLibrariesLevel) {
  EXPECT_EQ(Parse("v=2"), "");
  EXPECT_EQ(options().verbosity, 2);
  EXPECT_EQ(LibraryLogFilter(), 2);
  // The libraries' level is one setting for the whole process, so it is read from the library and
  // not from the engine.
  EXPECT_EQ(lav::av_log_get_level(), AV_LOG_DEBUG);
  EXPECT_EQ(Parse("v=-1"), "");
  EXPECT_EQ(LibraryLogFilter(), -1);
}

TEST_F(ValueOptionsTest, TextsAndTypedSetters) {
  EXPECT_EQ(Parse("rc_override=0,10,5\ntvstd=pal\nvfilters=hflip"), "");
  // The text route reports an empty title, whereas SetVideoFilters("") below is ignored silently
  // and keeps "hflip".
  EXPECT_EQ(Parse("title="), "Option title needs a text: an empty one changes nothing");
  EXPECT_EQ(options().metaTitle, "");
  EXPECT_EQ(options().videoRcOverride, "0,10,5");
  EXPECT_EQ(options().videoStandard, "pal");
  EXPECT_EQ(options().videoFilters, "hflip");
  engine.SetVideoFilters("");
  EXPECT_EQ(options().videoFilters, "hflip");
  engine.SetYear(0);
  engine.SetTrack(7);
  engine.SetMuxPreload(0);
  engine.SetMuxMaxDelay(1.5f);
  // The typed setter drops -1 and the field stays 0, though the text route stores a negative
  // programid as given.
  engine.SetProgramId(-1);
  EXPECT_EQ(options().metaYear, 0);
  EXPECT_EQ(options().metaTrack, 7);
  EXPECT_FLOAT_EQ(options().muxPreload, 0.5f);
  EXPECT_FLOAT_EQ(options().muxMaxDelay, 1.5f);
  EXPECT_EQ(options().programId, 0);
}

TEST_F(ValueOptionsTest, StatisticsFileNames) {
  EXPECT_EQ(Parse("vstats_file=/tmp/my.log"), "");
  EXPECT_EQ(options().vstatsFileName, "/tmp/my.log");
  EXPECT_EQ(Parse("vstats"), "");
  const std::string name = options().vstatsFileName;
  // The name ends in 17 characters: "vstats_" (7), six that vary and ".log" (4). Being longer than
  // that, it must have a folder in front, which is checked to exist.
  ASSERT_GT(name.size(), 17u);
  EXPECT_EQ(name.substr(name.size() - 17, 7), "vstats_");
  EXPECT_TRUE(name.ends_with(".log"));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(name).parent_path()));
  engine.EnableVstats(false);
  EXPECT_EQ(options().vstatsFileName, "");
}

TEST_F(ValueOptionsTest, ResetRestoresEveryDefault) {
  // Sets values away from their defaults first, so that a Prepare that forgot one of these fields
  // would be noticed.
  EXPECT_EQ(Parse("s=320x240\nvcodec=copy\nar=8000\nv=0\nvol=10\nb=64000"), "");
  engine.Prepare();
  const OptionState defaults;
  // Most expectations are written as numbers on purpose: a comparison with a fresh OptionState
  // alone would still pass if a default itself were changed by mistake.
  EXPECT_EQ(options().frameWidth, 0);
  EXPECT_FALSE(options().videoStreamCopy);
  EXPECT_EQ(options().audioSampleRate, 44100);
  EXPECT_EQ(options().audioChannels, 2);
  EXPECT_EQ(options().verbosity, 1);
  EXPECT_EQ(options().audioVolume, 256);
  EXPECT_EQ(options().intraDcPrecision, 8);
  EXPECT_FLOAT_EQ(options().audioQScale, -99999);
  EXPECT_EQ(options().padColor, (std::array{16, 128, 128}));
  EXPECT_TRUE(options().setOptionNames.empty());
  EXPECT_EQ(options().recordingTime, defaults.recordingTime);
}

}  // namespace
}  // namespace ombrel
