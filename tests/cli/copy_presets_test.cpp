// The copy presets on a file of many streams: MKV keeps every one of them as
// it is (pictures, both sounds, the subtitles, the attached font, the
// chapters); MP4 keeps the pictures and sounds, turns the text subtitles
// into mov_text and says which stream it left out and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "json_check.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/stream_contents.h"
#include "support/subtitle_cues.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class CopyPresetsTest : public BoundLibrariesTest {
 protected:
  // Converts source with the preset; the run's output, its log lines kept.
  ProcessOutput Convert(const fs::path& source, const std::string& preset) const {
    const fs::path folder = sandbox.Root() / "out";
    fs::create_directories(folder);
    return sandbox.Run({"--json", "--log-level", "info", "--preset", preset, "--output-folder",
                        folder.string(), source.string()});
  }

  // The messages of the run's log events that name a stream left out.
  static std::vector<std::string> LeftOutMessages(const ProcessOutput& run) {
    std::vector<std::string> messages;
    for (const std::string& line : run.OutLines()) {
      const std::optional<JsonObject> event = ParseJsonObject(line);
      if (!event || TextOf(*event, "event") != "log") continue;
      const std::string message = TextOf(*event, "message");
      if (message.find(") is left out of '") != std::string::npos) messages.push_back(message);
    }
    return messages;
  }

  static void ExpectTheSameCues(const fs::path& made, const fs::path& source) {
    const std::vector<SubtitleCue> had = DecodeSubtitleCues(source, 3);
    const std::vector<SubtitleCue> cues = DecodeSubtitleCues(made, 3);
    ASSERT_EQ(cues.size(), had.size());
    for (size_t index = 0; index < had.size(); ++index) {
      EXPECT_EQ(cues[index].text, had[index].text);
      EXPECT_NEAR(cues[index].startSeconds, had[index].startSeconds, 0.001);
      EXPECT_NEAR(cues[index].endSeconds, had[index].endSeconds, 0.001);
    }
  }

  static void ExpectTheSameChapters(const fs::path& made, const fs::path& source) {
    const std::vector<ChapterFacts> had = ReadChapters(source);
    const std::vector<ChapterFacts> chapters = ReadChapters(made);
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
    EXPECT_EQ(made[index].packetCount, had[index].packetCount);
    EXPECT_EQ(made[index].packetBytes, had[index].packetBytes);
    EXPECT_EQ(made[index].packetChecksum, had[index].packetChecksum);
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
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].codecName, "h264");
  const std::vector<std::string> messages = LeftOutMessages(run);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Stream #0.1 (subtitle, dvd_subtitle) is left out of"),
            std::string::npos)
      << messages[0];
}

}  // namespace
}  // namespace ombrel::testing
