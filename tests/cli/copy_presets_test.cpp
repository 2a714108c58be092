// The copy presets on a file of many streams: MKV keeps every one of them as
// it is (pictures, both sounds, the subtitles, the attached font, the
// chapters); MP4 keeps the pictures and sounds, turns the text subtitles
// into mov_text and says which stream it left out and why. On real files
// and our old-codec and portrait clips: a stream the container does not
// carry in a form players read is converted (H.264, AAC) and named in the
// result's warnings, every picture still decodes, and a display matrix
// goes with its stream where the container stores one.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "json_check.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/decoded_streams.h"
#include "support/display_matrix.h"
#include "support/media_input.h"
#include "support/real_media.h"
#include "support/stream_contents.h"
#include "support/subtitle_cues.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// The helpers read the source and the output with the same functions and compare the two, so the
// cues and chapters of the source need not be written out here.
class CopyPresetsTest : public BoundLibrariesTest {
 protected:
  // Converts source with the preset; the run's output, its log lines kept.
  ProcessOutput Convert(const fs::path& source, const std::string& preset) const {
    const fs::path folder = sandbox.Root() / "out";
    fs::create_directories(folder);
    // LeftOutMessages searches the log events of this run, so they have to be part of the JSON
    // output.
    return sandbox.Run({"--json", "--log-level", "info", "--preset", preset, "--output-folder",
                        folder.string(), source.string()});
  }

  // The messages of the run's log events that name a stream left out.
  static std::vector<std::string> LeftOutMessages(const ProcessOutput& run) {
    std::vector<std::string> messages;
    for (const std::string& line : run.OutLines()) {
      const std::optional<JsonObject> event = ParseJsonObject(line);
      // Result lines and other events can carry a message too; only those of log events count.
      if (!event || TextOf(*event, "event") != "log") continue;
      const std::string message = TextOf(*event, "message");
      // The bracket closes the stream's description, as in "(attachment, ttf) is left out of '".
      // The MP4 tests depend on this wording: if it changed they would fail, while the MKV test's
      // check for an empty list would still pass.
      if (message.find(") is left out of '") != std::string::npos) messages.push_back(message);
    }
    return messages;
  }

  static void ExpectTheSameCues(const fs::path& made, const fs::path& source) {
    // Index 3 is the text subtitle stream of the many-stream source, after the pictures (0) and
    // two sounds (1 and 2). Both containers keep it in that place, so one index serves for both
    // files.
    const std::vector<SubtitleCue> had = DecodeSubtitleCues(source, 3);
    const std::vector<SubtitleCue> cues = DecodeSubtitleCues(made, 3);
    // A fatal assertion leaves only this helper, not the test that called it. It is needed before
    // the loop, which indexes cues by the size of had.
    ASSERT_EQ(cues.size(), had.size());
    for (size_t index = 0; index < had.size(); ++index) {
      EXPECT_EQ(cues[index].text, had[index].text);
      // Containers store times in units of their own, so a time may come back rounded; a
      // millisecond either way is accepted.
      EXPECT_NEAR(cues[index].startSeconds, had[index].startSeconds, 0.001);
      EXPECT_NEAR(cues[index].endSeconds, had[index].endSeconds, 0.001);
    }
  }

  static void ExpectTheSameChapters(const fs::path& made, const fs::path& source) {
    const std::vector<ChapterFacts> had = ReadChapters(source);
    const std::vector<ChapterFacts> chapters = ReadChapters(made);
    // Chapters are matched by position, so a changed order fails as well as a missing one.
    ASSERT_EQ(chapters.size(), had.size());
    for (size_t index = 0; index < had.size(); ++index) {
      EXPECT_EQ(chapters[index].title, had[index].title);
      EXPECT_NEAR(chapters[index].startSeconds, had[index].startSeconds, 0.001);
      EXPECT_NEAR(chapters[index].endSeconds, had[index].endSeconds, 0.001);
    }
  }

  CliSandbox sandbox;
};

TEST_F(CopyPresetsTest, MatroskaKeepsEveryStreamPacketForPacket) {
  const fs::path source = sandbox.AddSource(fixtures::kManyStreams);
  const ProcessOutput run = Convert(source, "Copy streams into MKV");
  const ConversionResult result = ResultOf(run);
  // Fatal, because without a conversion there is no output for the readers below to open.
  ASSERT_EQ(result.result, "converted") << result.message;
  const std::vector<StreamContents> had = ReadStreamContents(source);
  const std::vector<StreamContents> made = ReadStreamContents(result.output);
  ASSERT_EQ(made.size(), had.size());
  for (size_t index = 0; index < had.size(); ++index) {
    SCOPED_TRACE("stream " + std::to_string(index));
    EXPECT_EQ(made[index].type, had[index].type);
    EXPECT_EQ(made[index].codecName, had[index].codecName);
    EXPECT_EQ(made[index].language, had[index].language);
    EXPECT_EQ(made[index].isDefault, had[index].isDefault);
    EXPECT_EQ(made[index].isForced, had[index].isForced);
    // Equal counts, sizes and checksums show that the packets were copied; a stream encoded anew
    // would hardly match in all three.
    EXPECT_EQ(made[index].packetCount, had[index].packetCount);
    EXPECT_EQ(made[index].packetBytes, had[index].packetBytes);
    EXPECT_EQ(made[index].packetChecksum, had[index].packetChecksum);
    // An attached file is not carried in packets, so the packet values above cannot vouch for the
    // font.
    EXPECT_EQ(made[index].attachedBytes, had[index].attachedBytes);
  }
  ExpectTheSameCues(result.output, source);
  ExpectTheSameChapters(result.output, source);
  EXPECT_TRUE(LeftOutMessages(run).empty());
}

TEST_F(CopyPresetsTest, Mp4KeepsPicturesSoundsAndTextCuesAndNamesWhatItLeftOut) {
  const fs::path source = sandbox.AddSource(fixtures::kManyStreams);
  const ProcessOutput run = Convert(source, "Copy streams into MP4");
  const ConversionResult result = ResultOf(run);
  ASSERT_EQ(result.result, "converted") << result.message;
  const std::vector<StreamContents> had = ReadStreamContents(source);
  const std::vector<StreamContents> made = ReadStreamContents(result.output);
  // The last stream is the track MP4 keeps its chapters in.
  ASSERT_EQ(made.size(), 5u);
  for (size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE("stream " + std::to_string(index));
    EXPECT_EQ(made[index].codecName, had[index].codecName);
    EXPECT_EQ(made[index].packetCount, had[index].packetCount);
    EXPECT_EQ(made[index].packetBytes, had[index].packetBytes);
  }
  EXPECT_EQ(made[1].language, "eng");
  EXPECT_EQ(made[2].language, "fra");
  EXPECT_EQ(made[3].codecName, "mov_text");
  EXPECT_EQ(made[3].language, "eng");
  ExpectTheSameCues(result.output, source);
  ExpectTheSameChapters(result.output, source);
  EXPECT_EQ(LeftOutMessages(run),
            std::vector<std::string>{"Stream #0.4 (attachment, ttf) is left out of '" +
                                     result.output.string() +
                                     "': the mp4 container cannot hold attached files"});
  // "converted", and the result says what it lacks.
  EXPECT_EQ(result.warnings, LeftOutMessages(run));
}

// Bitmap subtitles have no place among an MP4's text: the conversion goes
// on without them.
TEST_F(CopyPresetsTest, Mp4LeavesBitmapSubtitlesOut) {
  const fs::path source = sandbox.AddSource(fixtures::kBitmapSubtitles);
  const ProcessOutput run = Convert(source, "Copy streams into MP4");
  const ConversionResult result = ResultOf(run);
  ASSERT_EQ(result.result, "converted") << result.message;
  const std::vector<StreamContents> made = ReadStreamContents(result.output);
  // One stream means that the subtitles are gone and that no chapter track was added either.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].codecName, "h264");
  const std::vector<std::string> messages = LeftOutMessages(run);
  // Fatal, since the next check reads messages[0].
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Stream #0.1 (subtitle, dvd_subtitle) is left out of"),
            std::string::npos)
      << messages[0];
}

// --- What each stream of a source becomes ---------------------------------

constexpr const char* kIntoMp4 = "Copy streams into MP4";
constexpr const char* kIntoMkv = "Copy streams into MKV";
constexpr double kSoundSecondsTolerance = 0.1;

struct CarriageCase {
  const char* label;
  // A generated clip (fixture_catalogue.h), else a file of the mimetype
  // package's test data.
  const char* fixture;
  const char* realFile;
  const char* preset;
  std::vector<std::string> codecs;  // of the output's streams, in order
  // How each warning of the result starts: the stream and what became of it.
  std::vector<std::string> warnings;
  // The clockwise turn the output's display matrix reads back; none: it has
  // none.
  std::optional<double> clockwiseDegrees;
};

const std::string kFlvVideo = "Stream #0.1 (video, flv1) is converted to h264 for '";
const std::string kOggData = "Stream #0.0 (data, none) is left out of '";
const std::string kRealVideo = "Stream #0.0 (video, rv10) is converted to h264 for '";
const std::string kCinepakVideo = "Stream #0.0 (video, cinepak) is converted to h264 for '";

const CarriageCase kCarriageCases[] = {
    {"FlvIntoMp4", nullptr, "flv.flv", kIntoMp4, {"mp3", "h264"}, {kFlvVideo}, std::nullopt},
    {"FlvIntoMkv", nullptr, "flv.flv", kIntoMkv, {"mp3", "h264"}, {kFlvVideo}, std::nullopt},
    {"OgvIntoMp4",
     nullptr,
     "ogg.ogv",
     kIntoMp4,
     {"h264", "aac"},
     {kOggData, "Stream #0.1 (video, theora) is converted to h264 for '",
      "Stream #0.2 (audio, vorbis) is converted to aac for '"},
     std::nullopt},
    {"OgvIntoMkv", nullptr, "ogg.ogv", kIntoMkv, {"theora", "vorbis"}, {kOggData}, std::nullopt},
    {"WebmIntoMp4",
     nullptr,
     "webm.webm",
     kIntoMp4,
     {"h264", "aac"},
     {"Stream #0.0 (video, vp8) is converted to h264 for '",
      "Stream #0.1 (audio, vorbis) is converted to aac for '"},
     std::nullopt},
    {"WebmIntoMkv", nullptr, "webm.webm", kIntoMkv, {"vp8", "vorbis"}, {}, std::nullopt},
    {"RmvbIntoMp4", nullptr, "rmvb.rmvb", kIntoMp4, {"h264", "ac3"}, {kRealVideo}, std::nullopt},
    {"RmvbIntoMkv", nullptr, "rmvb.rmvb", kIntoMkv, {"h264", "ac3"}, {kRealVideo}, std::nullopt},
    // What players read is copied as it is.
    {"MkvIntoMp4", nullptr, "mkv.mkv", kIntoMp4, {"mpeg4", "aac"}, {}, std::nullopt},
    {"MkvIntoMkv", nullptr, "mkv.mkv", kIntoMkv, {"mpeg4", "aac"}, {}, std::nullopt},
    {"Mp4IntoMp4", nullptr, "mp4.mp4", kIntoMp4, {"h264", "aac"}, {}, std::nullopt},
    {"Mp4IntoMkv", nullptr, "mp4.mp4", kIntoMkv, {"h264", "aac"}, {}, std::nullopt},
    {"MovIntoMp4", nullptr, "mov.mov", kIntoMp4, {"h264", "aac"}, {}, std::nullopt},
    {"MovIntoMkv", nullptr, "mov.mov", kIntoMkv, {"h264", "aac"}, {}, std::nullopt},
    // Windows Media, which players read in Matroska under its Windows tags.
    {"AsfIntoMkv", nullptr, "asf.asf", kIntoMkv, {"wmv2", "wmav2"}, {}, std::nullopt},
    {"CinepakPcmIntoMp4",
     fixtures::kCinepakPcm,
     nullptr,
     kIntoMp4,
     {"h264", "aac"},
     {kCinepakVideo, "Stream #0.1 (audio, pcm_s16le) is converted to aac for '"},
     std::nullopt},
    {"CinepakPcmIntoMkv",
     fixtures::kCinepakPcm,
     nullptr,
     kIntoMkv,
     {"h264", "pcm_s16le"},
     {kCinepakVideo},
     std::nullopt},
    {"PortraitIntoMp4",
     fixtures::kRotated90,
     nullptr,
     kIntoMp4,
     {"h264", "aac"},
     {},
     fixtures::kRotated90Degrees},
    // Matroska has no place for the display matrix: the warning says what
    // players will show.
    {"PortraitIntoMkv",
     fixtures::kRotated90,
     nullptr,
     kIntoMkv,
     {"h264", "aac"},
     {"Stream #0.0 (video, h264) is copied into '"},
     std::nullopt},
};

void PrintTo(const CarriageCase& carriage, std::ostream* stream) { *stream << carriage.label; }

std::string CarriageName(const ::testing::TestParamInfo<CarriageCase>& info) {
  return info.param.label;
}

std::vector<std::string> CodecNamesOf(const fs::path& file) {
  std::vector<std::string> names;
  for (const StreamContents& stream : ReadStreamContents(file)) names.push_back(stream.codecName);
  return names;
}

// The clockwise turn of the file's first picture stream's display matrix.
std::optional<double> ClockwiseTurnOf(const fs::path& file) {
  const StreamDecoder pictures(file, AVMEDIA_TYPE_VIDEO, -1);
  const std::optional<DisplayMatrix> matrix = DisplayMatrixOf(pictures.Stream());
  if (!matrix) return std::nullopt;
  return -CounterClockwiseDegrees(*matrix);
}

class CopyPresetCarriageTest : public BoundLibrariesTest,
                               public ::testing::WithParamInterface<CarriageCase> {
 protected:
  // The source in the sandbox, or the package's file; none when the
  // package is not unpacked.
  std::optional<fs::path> Source() const {
    const CarriageCase& carriage = GetParam();
    if (carriage.fixture != nullptr) return sandbox.AddSource(carriage.fixture);
    return RealMediaPath(MimetypeFile());
  }

  RealMediaFile MimetypeFile() const {
    return {"golang-github-gabriel-vasile-mimetype-dev",
            std::string("usr/share/gocode/src/github.com/gabriel-vasile/mimetype/testdata/") +
                GetParam().realFile};
  }

  static void ExpectWarnings(const std::vector<std::string>& warnings,
                             const std::vector<std::string>& starts) {
    ASSERT_EQ(warnings.size(), starts.size()) << ::testing::PrintToString(warnings);
    for (size_t index = 0; index < starts.size(); ++index) {
      EXPECT_EQ(warnings[index].substr(0, starts[index].size()), starts[index]) << warnings[index];
    }
  }

  // Every picture of the source decodes from the output, and the sound lasts
  // as long.
  static void ExpectTheSameContent(const fs::path& source, const fs::path& output) {
    const DecodedStreams had = DecodeEveryStream(source);
    const DecodedStreams made = DecodeEveryStream(output);
    EXPECT_EQ(made.TotalDecodingErrors(), 0);
    const DecodedStreamFacts* pictures = made.FirstOfType(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->frameCount, had.FirstOfType(AVMEDIA_TYPE_VIDEO)->frameCount);
    const DecodedStreamFacts* sound = made.FirstOfType(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(sound, nullptr);
    EXPECT_NEAR(sound->decodedSeconds, had.FirstOfType(AVMEDIA_TYPE_AUDIO)->decodedSeconds,
                kSoundSecondsTolerance);
  }

  CliSandbox sandbox;
};

TEST_P(CopyPresetCarriageTest, EveryStreamIsCopiedOrConvertedAndNamed) {
  const CarriageCase& carriage = GetParam();
  const std::optional<fs::path> source = Source();
  if (!source) GTEST_SKIP() << MissingRealMediaMessage(MimetypeFile());
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directories(folder);
  const ConversionResult result =
      ResultOf(sandbox.Run({"--json", "--preset", carriage.preset, "--output-folder",
                            folder.string(), source->string()}));
  ASSERT_EQ(result.result, "converted") << result.message;
  EXPECT_EQ(CodecNamesOf(result.output), carriage.codecs);
  ExpectWarnings(result.warnings, carriage.warnings);
  ExpectTheSameContent(*source, result.output);
  const std::optional<double> turn = ClockwiseTurnOf(result.output);
  ASSERT_EQ(turn.has_value(), carriage.clockwiseDegrees.has_value());
  if (turn) EXPECT_NEAR(std::remainder(*turn - *carriage.clockwiseDegrees, 360.0), 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(CopyPresets, CopyPresetCarriageTest, ::testing::ValuesIn(kCarriageCases),
                         CarriageName);

}  // namespace
}  // namespace ombrel::testing
