// The two option records of a task: how AddTask and SetOutput turn them into
// engine settings, read back from the task's engine.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/media_libraries.h"
#include "component/ffmpeg_task.h"
#include "component/task_option_applying.h"
#include "component_fixture.h"
#include "engine/engine_testing.h"
#include "engine/opening/input_file.h"
#include "engine/opening/output_file.h"
#include "engine/options/option_holders.h"
#include "engine/options/option_state.h"

namespace ombrel {
namespace {

using fixtures::FixturePath;

// Shortcuts over the shared component fixture, which supplies the component and the temporary
// folder. The tests add a task, set its output and then read the engine's state; none of them
// starts a run.
class TaskRecordsTest : public testing::ComponentTest {
 protected:
  std::string Fixture(const char* name) const { return FixturePath(name).string(); }
  std::string OutputPath(const std::string& name) const { return (folder / name).string(); }

  // A task on the fixture, without a record; its position.
  int AddPlainTask(const char* fixture) {
    // A fatal assertion cannot be used in a function that returns a value, so a failed add is
    // recorded here and the negative index still comes back. Callers have to check it before they
    // use it as a position.
    const int index = component->AddTask(Fixture(fixture));
    EXPECT_GE(index, 0) << component->LastError();
    return index;
  }
};

// What an engine of its own says when action fails on it: the message it
// raises, or its LastError when it raises nothing.
std::string EngineFailure(const std::function<void(TCustomFFmpeg&)>& action) {
  // Asking a separate engine for its message keeps the expected texts in step with the engine's
  // own wording, and leaves the component under test untouched.
  TCustomFFmpeg engine;
  engine.Prepare();
  try {
    action(engine);
  } catch (const std::exception& error) {
    return error.what();
  }
  // Reached when the action returned normally, even if it succeeded; the text may then be empty.
  // The tests that compare with it therefore assert first that the expected message is not empty.
  return engine.LastError();
}

// Reads a codec option by its name from the engine's holder for the media type. The return code is
// dropped: av_opt_get_int leaves value alone when it fails, so an unknown name gives -1 and the
// comparison in the test fails.
int64_t HolderInt(const TFFmpeg& task, AVMediaType type, const char* name) {
  int64_t value = -1;
  lav::av_opt_get_int(EngineTesting::Holders(task).codecs[type].get(), name, 0, &value);
  return value;
}

// The encoder of every stream of the task's first output, in stream order.
std::vector<std::string> EncoderNames(const TFFmpeg& task) {
  std::vector<std::string> names;
  for (const OutputStreamSettings& stream : EngineTesting::Output(task, 0).streams) {
    // A stream without an encoder still takes a place in the list, so positions in the result
    // match stream positions.
    names.emplace_back(stream.codec != nullptr ? stream.codec->name : "copy");
  }
  return names;
}

// The language tag of the first stream of the type in the task's first output.
std::string StreamLanguage(const TFFmpeg& task, AVMediaType type) {
  const OutputFile& output = EngineTesting::Output(task, 0);
  for (size_t i = 0; i < output.streams.size(); ++i) {
    // The settings list and the container's stream array run in parallel: the type is taken from
    // the encoder at i, the tag from the container's stream at the same i. Both need the same
    // order for the tag to belong to the stream.
    if (output.streams[i].encoder->codec_type != type) continue;
    const AVDictionaryEntry* entry =
        lav::av_dict_get(output.context->streams[i]->metadata, "language", nullptr, 0);
    // A stream without the tag gives an empty text, while a missing stream gives a text no
    // language can equal. A test that expects no language thus cannot pass because the stream
    // itself is absent.
    return entry != nullptr ? entry->value : "";
  }
  return "(no stream)";
}

// Sets TZ for the life of the object, then puts the previous zone back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The value is copied before setenv runs, as the pointer from getenv may no longer be valid
    // once the environment changes.
    if (const char* previous = std::getenv("TZ")) previous_ = previous;
    setenv("TZ", zone, 1);
    // The C library keeps its own idea of the zone; tzset makes it read TZ again. The destructor
    // needs the same call after it has restored the variable.
    tzset();
  }
  ~ScopedTimeZone() {
    // A zone that was not set before is removed again and not set to an empty text, which the C
    // library would treat differently.
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Without a value when TZ was not set at all, which is distinct from TZ set to an empty text.
  std::optional<std::string> previous_;
};

TEST_F(TaskRecordsTest, AddTaskListsInOrderFillsTheRecordAndAttachesTheProbe) {
  TInputOptions unnamed;
  TInputOptions named;
  named.FileName = "chosen by the caller";
  // The three rows cover a record without a name, which receives the path, no record at all, and a
  // record whose name the caller chose, which is kept.
  const struct {
    const char* fixture;
    TInputOptions* record;
    std::string expectedRecordName;
    int videoStreams;
    int audioStreams;
    int subtitleStreams;
  } cases[] = {
      {fixtures::kH264Aac, &unnamed, Fixture(fixtures::kH264Aac), 1, 1, 0},
      {fixtures::kMonoWav, nullptr, "", 0, 1, 0},
      {fixtures::kSubtitlesTwoAudio, &named, "chosen by the caller", 1, 2, 1},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.fixture);
    // AddTask returns the position in the list, so with an empty list at the start the result has
    // to follow the loop counter.
    ASSERT_EQ(component->AddTask(Fixture(c.fixture), c.record), i) << component->LastError();
    if (c.record != nullptr) {
      // The name is filled in the caller's own record as well as in the one the task keeps, which
      // is checked next.
      EXPECT_EQ(c.record->FileName, c.expectedRecordName);
    }
    TFFmpeg& task = component->Task(i);
    EXPECT_EQ(task.InputOptions.FileName, c.expectedRecordName);
    EXPECT_EQ(task.InputFileCount(), 1);

    TAVProbe& probe = task.Probe();
    // The probe looks at the context the task has already opened instead of opening the file
    // again. It does not own that context, so closing it stays with the task's input.
    EXPECT_EQ(probe.Context(), task.Input(0).context.get());
    EXPECT_FALSE(probe.OwnsContext());
    // The probe reports the path that was opened, even for the row whose record carries another
    // name.
    EXPECT_EQ(probe.GetFileName(), Fixture(c.fixture));
    EXPECT_EQ(probe.VideoStreamCount(), c.videoStreams);
    EXPECT_EQ(probe.AudioStreamCount(), c.audioStreams);
    EXPECT_EQ(probe.SubtitleStreamCount(), c.subtitleStreams);
  }
  EXPECT_EQ(component->TaskCount(), 3);

  // Without a record the task keeps a record of defaults.
  const TInputOptions& defaults = component->Task(1).InputOptions;
  EXPECT_EQ(defaults.FileName, "");
  EXPECT_EQ(defaults.FileFormat, "");
  EXPECT_EQ(defaults.StartTime, -1);
  // Unset is -1 and not 0, because 0 counts as a program number that can be asked for.
  EXPECT_EQ(defaults.ProgramId, -1);
  EXPECT_EQ(defaults.ExtOptions, "");
}

TEST_F(TaskRecordsTest, AddTaskStartTimeAndProgramApplyAfterExtOptionsOnlyWhenSet) {
  const int plain = AddPlainTask(fixtures::kH264Aac);
  ASSERT_GE(plain, 0);
  // The offset of a task without a start time is the baseline. The input's timestamps may have an
  // offset of their own, so the cases compare differences and not absolute values.
  const int64_t plainOffset = component->Task(plain).Input(0).timeOffset;

  // The record's start is in milliseconds: 1500 gives 1'500'000 microseconds. The two fields have
  // different limits. A start of 0 leaves ss=0.5 in force, giving 500'000, while a program of 0
  // does replace the 4 from the option lines. With -1 both leave the earlier value.
  const struct {
    const char* extOptions;
    int startTime;
    int programId;
    int64_t expectedStartUs;  // how far the input's timestamps move back
    int expectedProgram;
  } cases[] = {
      {"", -1, -1, 0, 0},
      {"", 1500, 3, 1'500'000, 3},
      {"ss=0.5\nprogramid=4", 0, -1, 500'000, 4},
      {"ss=0.5\nprogramid=4", 1200, 0, 1'200'000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.extOptions << " / " << c.startTime << " / " << c.programId);
    TInputOptions record;
    record.ExtOptions = c.extOptions;
    record.StartTime = c.startTime;
    record.ProgramId = c.programId;
    const int index = component->AddTask(Fixture(fixtures::kH264Aac), &record);
    ASSERT_GE(index, 0) << component->LastError();
    const TFFmpeg& task = component->Task(index);
    // A later start lowers the offset, so the baseline minus the task's offset is the start time
    // that was applied.
    EXPECT_EQ(plainOffset - task.Input(0).timeOffset, c.expectedStartUs);
    EXPECT_EQ(EngineTesting::Options(task).programId, c.expectedProgram);
    // The task keeps the numbers as the caller gave them, including those that were not applied;
    // the values in force are found in the engine's options.
    EXPECT_EQ(task.InputOptions.StartTime, c.startTime);
    EXPECT_EQ(task.InputOptions.ProgramId, c.programId);
  }
}

TEST_F(TaskRecordsTest, FailedAddTaskReportsAndLeavesTheListAlone) {
  // One good task comes first, so that each failure below can be shown to leave it in place at
  // position 0.
  ASSERT_EQ(AddPlainTask(fixtures::kH264Aac), 0);
  const std::string missing = OutputPath("no_such_input.mp4");
  // The rows fail at different stages: opening the file, looking up the forced format, and reading
  // the option lines. In the last row title=x is accepted before the rate is refused, so a record
  // applied in part must not leave a task behind either.
  const struct {
    const char* name;
    std::string fileName;
    std::string fileFormat;
    std::string extOptions;
    std::string expectedError;
  } cases[] = {
      {"missing file", missing, "", "", EngineFailure([&missing](TCustomFFmpeg& engine) {
         EXPECT_FALSE(engine.OpenInputFile(missing));
       })},
      {"unknown format", Fixture(fixtures::kH264Aac), "no_such_format", "",
       "Unknown input format: no_such_format"},
      {"bad option line", Fixture(fixtures::kH264Aac), "", "title=x\nr=not a rate",
       EngineFailure([](TCustomFFmpeg& engine) { engine.SetFrameRate("not a rate"); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With an empty expected text the comparison of messages would prove nothing, for example if
    // the separate engine had accepted the value.
    ASSERT_FALSE(c.expectedError.empty());
    TInputOptions record;
    record.FileFormat = c.fileFormat;
    record.ExtOptions = c.extOptions;
    EXPECT_EQ(component->AddTask(c.fileName, &record), -1);
    EXPECT_EQ(component->LastError(), c.expectedError);
    EXPECT_EQ(component->TaskCount(), 1);
    EXPECT_EQ(component->Task(0).Probe().GetFileName(), Fixture(fixtures::kH264Aac));
  }
  // The failed calls used up no positions, so the next good task becomes number 1.
  EXPECT_EQ(AddPlainTask(fixtures::kMonoWav), 1);
}

// The numbers of the output record: ExtOptions first sets every one of them;
// then the record's value replaces it only under its rule.
TEST_F(TaskRecordsTest, OutputNumbersApplyUnderTheirRules) {
  constexpr const char* kExtOptions =
      "ac=1\nar=22050\nab=64000\nb=300000\ng=30\nmuxdelay=0.3\nmuxpreload=0.2\nt=1\n"
      "packetsize=1000\nvol=512\ncroptop=4\npadleft=8";
  // The rows below fill this by position, so a member moved or inserted here shifts the values in
  // all of them.
  struct Expected {
    int audioChannels;
    int audioSampleRate;
    int64_t audioBitrate;
    int64_t videoBitrate;
    int64_t gop;
    float muxDelay;
    float muxPreload;
    int64_t recordingTimeUs;
    unsigned packetSize;
    int audioVolume;
    int cropTop;
    int padLeft;
    int year;
    int track;
  };
  // Puts one value into the listed whole-number fields through pointers, then into the two delays,
  // which are floats. Year and Track are included although no option line sets them, so their
  // untouched value in the first two rows is 0.
  const auto allNumbers = [](TOutputOptions& o, int value) {
    for (int* field : {&o.PacketSize, &o.AudioVolume, &o.AudioChannels, &o.AudioSampleRate,
                       &o.AudioBitrate, &o.GopSize, &o.VideoBitrate, &o.RecordingTime, &o.CropTop,
                       &o.PadLeft, &o.Year, &o.Track}) {
      *field = value;
    }
    o.MuxDelay = static_cast<float>(value);
    o.MuxPreload = static_cast<float>(value);
  };
  // Three values probe the rules. With -1 the option lines win throughout. With 0 the volume, crop
  // and pad fields are written, so vol=512 becomes 0, while the others keep their lines, such as
  // ar=22050. Positive numbers replace them all; a RecordingTime of 1500 milliseconds is stored as
  // 1'500'000 microseconds.
  const struct {
    const char* name;
    std::function<void(TOutputOptions&)> fill;
    Expected expected;
  } cases[] = {
      {"all -1: ExtOptions values stay",
       [&](TOutputOptions& o) { allNumbers(o, -1); },
       {1, 22050, 64000, 300000, 30, 0.3f, 0.2f, 1'000'000, 1000, 512, 4, 8, 0, 0}},
      {"all 0: volume, crop and pad apply, the rest stays",
       [&](TOutputOptions& o) { allNumbers(o, 0); },
       {1, 22050, 64000, 300000, 30, 0.3f, 0.2f, 1'000'000, 1000, 0, 0, 0, 0, 0}},
      {"positive values apply",
       [](TOutputOptions& o) {
         o.PacketSize = 2048;
         o.AudioVolume = 128;
         o.AudioChannels = 2;
         o.AudioSampleRate = 48000;
         o.AudioBitrate = 96000;
         o.GopSize = 50;
         o.VideoBitrate = 500000;
         o.RecordingTime = 1500;
         o.CropTop = 8;
         o.PadLeft = 16;
         o.Year = 2024;
         o.Track = 7;
         o.MuxDelay = 1.5f;
         o.MuxPreload = 0.9f;
       },
       {2, 48000, 96000, 500000, 50, 1.5f, 0.9f, 1'500'000, 2048, 128, 8, 16, 2024, 7}},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const int index = AddPlainTask(fixtures::kH264Aac);
    ASSERT_GE(index, 0);
    TOutputOptions record;
    // These lines are applied before the record's own numbers whatever the order of assignment
    // here; that is why a field which is not written shows the line's value below.
    record.ExtOptions = kExtOptions;
    c.fill(record);
    ASSERT_TRUE(
        component->SetOutput(index, OutputPath("numbers" + std::to_string(i) + ".mp4"), &record))
        << component->LastError();
    const TFFmpeg& task = component->Task(index);
    const OptionState& options = EngineTesting::Options(task);
    const Expected& e = c.expected;
    EXPECT_EQ(options.audioChannels, e.audioChannels);
    EXPECT_EQ(options.audioSampleRate, e.audioSampleRate);
    // Settings live in two places: bit rates, the picture group size and the packet size sit in
    // the library contexts the engine holds, the others in its option state. A number is looked up
    // where the engine keeps it.
    EXPECT_EQ(EngineTesting::Holders(task).codecs[AVMEDIA_TYPE_AUDIO]->bit_rate, e.audioBitrate);
    EXPECT_EQ(HolderInt(task, AVMEDIA_TYPE_VIDEO, "b"), e.videoBitrate);
    EXPECT_EQ(HolderInt(task, AVMEDIA_TYPE_VIDEO, "g"), e.gop);
    EXPECT_FLOAT_EQ(options.muxMaxDelay, e.muxDelay);
    EXPECT_FLOAT_EQ(options.muxPreload, e.muxPreload);
    EXPECT_EQ(options.recordingTime, e.recordingTimeUs);
    EXPECT_EQ(EngineTesting::Holders(task).format->packet_size, e.packetSize);
    EXPECT_EQ(options.audioVolume, e.audioVolume);
    EXPECT_EQ(options.frameCropTop, e.cropTop);
    EXPECT_EQ(options.framePadLeft, e.padLeft);
    EXPECT_EQ(options.metaYear, e.year);
    EXPECT_EQ(options.metaTrack, e.track);
  }
}

// Texts apply when not empty; the copy switch, both languages and both sync
// methods are written whatever they hold, over the ExtOptions lines.
TEST_F(TaskRecordsTest, OutputTextsApplyWhenSetAndAlwaysWrittenFieldsOverrideExtOptions) {
  // The sound-only input leaves the picture options unset, so the lines and
  // the record's fields alone decide them.
  constexpr const char* kExtOptions =
      "b=800k\nr=25\ns=160x120\nvfilters=hflip\n"
      "title=t\nauthor=a\ncopyright=c\ncomment=m\nalbum=l\ngenre=g\n"
      "copyts\nalang=eng\nslang=fra\nasync=1\nvsync=2";
  struct Expected {
    AVRational frameRate;
    int frameWidth;
    int frameHeight;
    std::string videoFilters;
    std::vector<std::string> metadata;  // title, author, copyright, comment, album, genre
    bool copyTimestamps;
    std::string audioLanguage;  // of the output's sound stream, which takes it
    std::string subtitleLanguage;
    int audioSyncMethod;
    int videoSyncMethod;
  };
  // The defaults row separates the two kinds of field. Empty texts leave hflip, 160x120 and the
  // metadata lines alone. The fields that are written regardless wipe out copyts, alang=eng,
  // slang=fra, async=1 and vsync=2, leaving false, two empty texts, 0 and -1.
  const struct {
    const char* name;
    std::function<void(TOutputOptions&)> fill;
    Expected expected;
  } cases[] = {
      {"defaults",
       [](TOutputOptions&) {},
       {{25, 1}, 160, 120, "hflip", {"t", "a", "c", "m", "l", "g"}, false, "", "", 0, -1}},
      {"every field set",
       [](TOutputOptions& o) {
         o.FrameRate = "30000/1001";
         o.FrameSize = "176x144";
         o.VideoFilters = "vflip";
         SetText(o.Title, "Title");
         SetText(o.Author, "Author");
         SetText(o.Copyright, "Copyright");
         SetText(o.Comment, "Comment");
         SetText(o.Album, "Album");
         SetText(o.Genre, "Genre");
         o.CopyTimestamps = true;
         o.AudioLanguage = "ger";
         o.SubtitleLanguage = "spa";
         o.AudioSyncMethod = 3;
         o.VideoSyncMethod = 1;
       },
       {{30000, 1001},
        176,
        144,
        "vflip",
        {"Title", "Author", "Copyright", "Comment", "Album", "Genre"},
        true,
        "ger",
        "spa",
        3,
        1}},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const int index = AddPlainTask(fixtures::kMonoWav);
    ASSERT_GE(index, 0);
    TOutputOptions record;
    record.ExtOptions = kExtOptions;
    c.fill(record);
    ASSERT_TRUE(
        component->SetOutput(index, OutputPath("texts" + std::to_string(i) + ".mp4"), &record))
        << component->LastError();
    const TFFmpeg& task = component->Task(index);
    const OptionState& options = EngineTesting::Options(task);
    const Expected& e = c.expected;
    // Neither row sets a video bit rate in the record, so the line b=800k, read as 800 * 1000,
    // must survive in both. It shows that the option lines were applied at all.
    EXPECT_EQ(HolderInt(task, AVMEDIA_TYPE_VIDEO, "b"), 800000);
    EXPECT_EQ(options.frameRate.num, e.frameRate.num);
    EXPECT_EQ(options.frameRate.den, e.frameRate.den);
    EXPECT_EQ(options.frameWidth, e.frameWidth);
    EXPECT_EQ(options.frameHeight, e.frameHeight);
    EXPECT_EQ(options.videoFilters, e.videoFilters);
    EXPECT_EQ(
        (std::vector<std::string>{options.metaTitle, options.metaAuthor, options.metaCopyright,
                                  options.metaComment, options.metaAlbum, options.metaGenre}),
        e.metadata);
    EXPECT_EQ(options.copyTimestamps, e.copyTimestamps);
    // The sound language is read from the output stream's metadata. This input yields no subtitle
    // stream to carry the other language, so that one is read from the options.
    EXPECT_EQ(StreamLanguage(task, AVMEDIA_TYPE_AUDIO), e.audioLanguage);
    EXPECT_EQ(options.subtitleLanguage, e.subtitleLanguage);
    EXPECT_EQ(options.audioSyncMethod, e.audioSyncMethod);
    EXPECT_EQ(options.videoSyncMethod, e.videoSyncMethod);
  }
}

TEST_F(TaskRecordsTest, OutputFormatCodecAndDisabledStreamsReachTheOutput) {
  const int index = AddPlainTask(fixtures::kH264Aac);
  ASSERT_GE(index, 0);
  TOutputOptions record;
  // The name ends in .mp4, so the container found below can come from this field alone.
  record.FileFormat = "matroska";
  record.VideoCodec = "mpeg4";
  // The input has one picture and one sound stream. With sound disabled a single encoder remains,
  // which the comparison of the whole list checks together with its name.
  record.DisableAudio = true;
  const std::string fileName = OutputPath("forced.mp4");
  ASSERT_TRUE(component->SetOutput(index, fileName, &record)) << component->LastError();
  EXPECT_EQ(record.FileName, fileName);  // filled in the caller's record
  const TFFmpeg& task = component->Task(index);
  EXPECT_EQ(task.OutputOptions.FileName, fileName);
  EXPECT_STREQ(EngineTesting::Output(task, 0).context->oformat->name, "matroska");
  EXPECT_EQ(EncoderNames(task), std::vector<std::string>{"mpeg4"});
}

TEST_F(TaskRecordsTest, TimestampIsLocalTimeOfItsDateOrNowOrUnset) {
  // The expected seconds hold for one zone, so the test must not depend on the machine's. Berlin
  // has summer and winter time, which makes the two dates differ in their distance from UTC.
  const ScopedTimeZone berlin("Europe/Berlin");
  // The timestamp counts days, with the time of day as the fraction, and day 25569 is 1970-01-01.
  // For 46204.5 that gives 20635 whole days, or 1'782'864'000 seconds, plus 10 hours for noon in
  // summer time: 1'782'900'000. In winter noon adds 11 hours instead.
  const struct {
    double timestamp;
    int64_t expectedSeconds;  // -1: the current time
  } cases[] = {
      {-1.0, 0},                 // unset: the engine's own value
      {46204.5, 1'782'900'000},  // 2026-07-01 12:00 summer time = 10:00 UTC
      {46037.5, 1'768'474'800},  // 2026-01-15 12:00 winter time = 11:00 UTC
      {0.0, -1},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.timestamp);
    const int index = AddPlainTask(fixtures::kH264Aac);
    ASSERT_GE(index, 0);
    TOutputOptions record;
    record.Timestamp = c.timestamp;
    // For a timestamp of 0 the clock is read before and after the call. The stamp has to fall
    // between the two, ends included, as the exact second cannot be known.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(
        component->SetOutput(index, OutputPath("stamp" + std::to_string(i) + ".mp4"), &record))
        << component->LastError();
    const std::time_t after = std::time(nullptr);
    const int64_t stamped = EngineTesting::Options(component->Task(index)).recordTimestamp;
    if (c.expectedSeconds < 0) {
      EXPECT_GE(stamped, before);
      EXPECT_LE(stamped, after);
    } else {
      EXPECT_EQ(stamped, c.expectedSeconds);
    }
  }
}

TEST_F(TaskRecordsTest, TargetTypeAppliesTheDiscPresetLast) {
  // As the rows use them, target types 1, 2 and 3 are vcd, svcd and dvd, and other values mean no
  // preset. A targetNorm of 0 leaves the norm to be worked out. The last number is the fallback
  // for that: 1 for PAL, 0 for NTSC.
  struct Record {
    int targetType;
    int targetNorm;
    int targetFrameRateNorm;
    const char* frameRate;  // set before the target
  };
  struct Preset {
    const char* format;
    int width;
    int height;
    AVRational rate;
    int64_t gop;
    int sampleRate;
  };
  // The expected encoders depend on the input: the sound-only file gives the output no picture
  // stream, so its list holds the sound encoder alone.
  const std::vector<std::string> mpeg2{"mpeg2video", "mp2"};
  const std::vector<std::string> mp2{"mp2"};
  // A forced norm comes first, then a known frame rate, then the fallback. The row with 30 shows
  // the middle step: 30 is about 0.03 from 30000/1001 but 5 from 25, so it becomes NTSC although
  // the fallback says PAL. Without a preset, for type 0 or 4, the norm fields change nothing and
  // the size stays at the input's 320x240.
  const struct {
    const char* name;
    const char* fixture;
    Record record;
    Preset preset;
    std::vector<std::string> encoders;  // empty: not checked
  } cases[] = {
      {"svcd, the input's 25 fps decides PAL",
       fixtures::kH264Aac,
       {2, 0, 1, ""},
       {"svcd", 480, 576, {25, 1}, 15, 44100},
       mpeg2},
      // Sound alone has no rate: the fallback decides.
      {"svcd, nothing decides: the PAL fallback",
       fixtures::kMonoWav,
       {2, 0, 1, ""},
       {"svcd", 480, 576, {25, 1}, 15, 44100},
       mp2},
      {"svcd, nothing decides: the NTSC fallback",
       fixtures::kMonoWav,
       {2, 0, 0, ""},
       {"svcd", 480, 480, {30000, 1001}, 18, 44100},
       mp2},
      // A rate that is no disc's goes to the nearer norm, over the fallback.
      {"svcd, 30 fps is nearer NTSC",
       fixtures::kMonoWav,
       {2, 0, 1, "30"},
       {"svcd", 480, 480, {30000, 1001}, 18, 44100},
       mp2},
      {"svcd, NTSC forced over the input's rate",
       fixtures::kH264Aac,
       {2, 2, 1, ""},
       {"svcd", 480, 480, {30000, 1001}, 18, 44100},
       mpeg2},
      {"vcd",
       fixtures::kH264Aac,
       {1, 1, 1, ""},
       {"vcd", 352, 288, {25, 1}, 15, 44100},
       {"mpeg1video", "mp2"}},
      {"dvd",
       fixtures::kH264Aac,
       {3, 0, 1, ""},
       {"dvd", 720, 576, {25, 1}, 15, 48000},
       {"mpeg2video", "ac3"}},
      {"none", fixtures::kH264Aac, {0, 1, 1, ""}, {"mpeg", 320, 240, {25, 1}, 12, 44100}, {}},
      {"out of range: none",
       fixtures::kH264Aac,
       {4, 1, 1, ""},
       {"mpeg", 320, 240, {25, 1}, 12, 44100},
       {}},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const int index = AddPlainTask(c.fixture);
    ASSERT_GE(index, 0);
    TOutputOptions record;
    record.TargetType = c.record.targetType;
    record.TargetNorm = c.record.targetNorm;
    record.TargetFrameRateNorm = c.record.targetFrameRateNorm;
    record.FrameRate = c.record.frameRate;
    ASSERT_TRUE(
        component->SetOutput(index, OutputPath("target" + std::to_string(i) + ".mpg"), &record))
        << component->LastError();
    const TFFmpeg& task = component->Task(index);
    const OptionState& options = EngineTesting::Options(task);
    const Preset& p = c.preset;
    EXPECT_STREQ(EngineTesting::Output(task, 0).context->oformat->name, p.format);
    EXPECT_EQ(options.frameWidth, p.width);
    EXPECT_EQ(options.frameHeight, p.height);
    EXPECT_EQ(options.frameRate.num, p.rate.num);
    EXPECT_EQ(options.frameRate.den, p.rate.den);
    EXPECT_EQ(HolderInt(task, AVMEDIA_TYPE_VIDEO, "g"), p.gop);
    EXPECT_EQ(options.audioSampleRate, p.sampleRate);
    EXPECT_EQ(options.audioChannels, 2);  // the mono input too
    if (!c.encoders.empty()) {
      EXPECT_EQ(EncoderNames(task), c.encoders);
    }
    // The svcd rows share these rates and this packet size under both norms, so one check serves
    // them all.
    if (c.record.targetType == 2) {
      EXPECT_EQ(HolderInt(task, AVMEDIA_TYPE_VIDEO, "b"), 2040000);
      EXPECT_EQ(HolderInt(task, AVMEDIA_TYPE_VIDEO, "maxrate"), 2516000);
      EXPECT_EQ(EngineTesting::Holders(task).format->packet_size, 2324u);
    }
  }
}

TEST_F(TaskRecordsTest, PadColorIsConvertedToYuv) {
  // Colours hold blue, green and red from the high byte down, and the result is full-range YUV
  // with 128 as the neutral chroma. For red, luma is 0.299 * 255, about 76, the first chroma value
  // is 128 - 0.169 * 255, about 85, and the second reaches the top at 255.
  const struct {
    TColor color;
    std::array<int, 3> yuv;
  } cases[] = {
      {0x0000FF, {76, 85, 255}},      // red in the lowest byte
      {0xFF0000, {29, 255, 107}},     // blue
      {0x000000, {0, 128, 128}},      // the record's default: black, always written
      {0xFF000005, {255, 128, 128}},  // palette entry 5 of the desktop: white
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(::testing::Message() << std::hex << c.color);
    const int index = AddPlainTask(fixtures::kH264Aac);
    ASSERT_GE(index, 0);
    TOutputOptions record;
    record.ExtOptions = "padcolor=65280";  // green, replaced by the record
    record.PadColor = c.color;
    ASSERT_TRUE(
        component->SetOutput(index, OutputPath("pad" + std::to_string(i) + ".mp4"), &record))
        << component->LastError();
    EXPECT_EQ(EngineTesting::Options(component->Task(index)).padColor, c.yuv);
  }
}

TEST_F(TaskRecordsTest, FailedSetOutputReportsAndKeepsTheTask) {
  const int index = AddPlainTask(fixtures::kH264Aac);
  ASSERT_EQ(index, 0);
  // The first two errors concern a value that cannot be understood. The third is a size that reads
  // well but is refused, as its width of 321 is odd.
  const struct {
    const char* name;
    std::function<void(TOutputOptions&)> fill;
    std::string expectedError;
  } cases[] = {
      {"unknown format", [](TOutputOptions& o) { o.FileFormat = "no_such_format"; },
       "Unknown output format: no_such_format"},
      {"unreadable size", [](TOutputOptions& o) { o.FrameSize = "huge"; },
       EngineFailure([](TCustomFFmpeg& engine) { engine.SetFrameSize("huge"); })},
      {"odd size", [](TOutputOptions& o) { o.FrameSize = "321x240"; },
       EngineFailure([](TCustomFFmpeg& engine) { engine.SetFrameSize("321x240"); })},
  };
  // All rows use the same task, so a failed attempt must also not disturb the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.expectedError.empty());
    TOutputOptions record;
    c.fill(record);
    EXPECT_FALSE(component->SetOutput(index, OutputPath("failed.mp4"), &record));
    EXPECT_EQ(component->LastError(), c.expectedError);
    EXPECT_EQ(component->TaskCount(), 1);
    // No half-made output may stay behind on the task, or a later attempt would add a second one
    // to it.
    EXPECT_EQ(component->Task(index).OutputFileCount(), 0);
  }

  // With one task in the list, 0 is the valid position. The values try the one below it, the one
  // just past the end and one far outside.
  for (const int outOfRange : {-1, 1, 7}) {
    SCOPED_TRACE(outOfRange);
    TOutputOptions record;
    EXPECT_FALSE(component->SetOutput(outOfRange, OutputPath("nowhere.mp4"), &record));
    // Only the offending number is looked for, so the wording around it may change.
    EXPECT_NE(component->LastError().find(std::to_string(outOfRange)), std::string::npos)
        << component->LastError();
    EXPECT_EQ(component->TaskCount(), 1);
  }
}

TEST_F(TaskRecordsTest, HookRangesAreParsedInMicroseconds) {
  // Times are milliseconds in the text and are multiplied by 1000. In the first row 7000 has no
  // end and 3000-1000 runs backwards, so both are dropped while the good ranges stay. The third
  // row shows that spaces are ignored and that the parser keeps the order of the text.
  const struct {
    const char* text;
    std::vector<std::pair<int64_t, int64_t>> ranges;
  } cases[] = {
      {"0-1000, 5000-6000, 7000, 3000-1000", {{0, 1'000'000}, {5'000'000, 6'000'000}}},
      {"3000000-4000000", {{3'000'000'000, 4'000'000'000}}},  // beyond 32 bits
      {" 5000-6000 ,0-1000 ", {{5'000'000, 6'000'000}, {0, 1'000'000}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<int64_t, int64_t>> parsed;
    for (const HookTimeRange& range : ParseHookRanges(c.text)) {
      parsed.emplace_back(range.start, range.end);
    }
    EXPECT_EQ(parsed, c.ranges);
  }
}

TEST_F(TaskRecordsTest, HookRangesReachTheEngineOnlyWithoutAHook) {
  using Ranges = std::vector<std::pair<int64_t, int64_t>>;
  // The text below lists the later range first, yet the engine holds 0-1000 ahead of 5000-6000, so
  // the sorting happens after parsing. With either hook switched on the engine gets no ranges, and
  // when both are on the custom hook is the one chosen.
  const struct {
    bool customHook;
    bool beforeHook;
    TaskHook hook;
    Ranges ranges;
  } cases[] = {
      {false, false, TaskHook::None, {{0, 1'000'000}, {5'000'000, 6'000'000}}},  // by end
      {true, false, TaskHook::Custom, {}},
      {false, true, TaskHook::Before, {}},
      {true, true, TaskHook::Custom, {}},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(::testing::Message() << c.customHook << c.beforeHook);
    const int index = AddPlainTask(fixtures::kH264Aac);
    ASSERT_GE(index, 0);
    TOutputOptions record;
    record.CustomHook = c.customHook;
    record.BeforeHook = c.beforeHook;
    record.HookRanges = "5000-6000, 0-1000";
    ASSERT_TRUE(
        component->SetOutput(index, OutputPath("hook" + std::to_string(i) + ".mp4"), &record))
        << component->LastError();
    const TFFmpeg& task = component->Task(index);
    EXPECT_EQ(task.Hook, c.hook);
    // The engine's ranges are turned into pairs so that they can be compared as a whole, order
    // included.
    Ranges set;
    for (const HookTimeRange& range : EngineTesting::HookTimeRanges(task))
      set.emplace_back(range.start, range.end);
    EXPECT_EQ(set, c.ranges);
  }
}

TEST_F(TaskRecordsTest, ComponentSettingsAndLogLevels) {
  EXPECT_EQ(TFFmpegVCL::Version(), "2.2c");

  // Anything below 100 is raised to 100, negative numbers included. The value 101 shows that
  // larger intervals are kept exactly and not rounded.
  const struct {
    int requested;
    int stored;
  } intervals[] = {{50, 100}, {-5, 100}, {100, 100}, {101, 101}};
  for (const auto& c : intervals) {
    component->SetProgressInterval(c.requested);
    EXPECT_EQ(component->ProgressInterval(), c.stored) << c.requested;
  }

  // Negative engine levels all mean quiet, 0 to 2 map one to one, and from 3 upwards everything is
  // llAll, so an unusually high level still has a result.
  const struct {
    int engineLevel;
    TLogLevel level;
  } levels[] = {
      {-8, TLogLevel::llQuiet}, {-1, TLogLevel::llQuiet}, {0, TLogLevel::llError},
      {1, TLogLevel::llInfo},   {2, TLogLevel::llDebug},  {3, TLogLevel::llAll},
      {4, TLogLevel::llAll},    {99, TLogLevel::llAll},
  };
  for (const auto& c : levels) {
    EXPECT_EQ(LogLevelFromEngine(c.engineLevel), c.level) << c.engineLevel;
  }

  // New tasks speak at the component's level.
  EXPECT_EQ(component->LogLevel(), TLogLevel::llInfo);
  int index = AddPlainTask(fixtures::kH264Aac);
  ASSERT_GE(index, 0);
  EXPECT_EQ(EngineTesting::Options(component->Task(index)).verbosity, 1);
  // The level is handed over when a task is added, so a second task is needed to see the change:
  // its verbosity is 0, where the first had 1.
  component->SetLogLevel(TLogLevel::llError);
  index = AddPlainTask(fixtures::kH264Aac);
  ASSERT_GE(index, 0);
  EXPECT_EQ(EngineTesting::Options(component->Task(index)).verbosity, 0);
  component->SetLogLevel(TLogLevel::llInfo);
}

}  // namespace
}  // namespace ombrel
