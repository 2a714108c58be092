// Option "map_all": an output takes every stream of an input that its
// container can hold, packets untouched where copied, with languages,
// dispositions and attached files; a copy the container does not carry in
// a form players read is converted instead; each stream left out or
// converted is named in the log and the warnings with the reason, and the
// conversion goes on. A copied stream keeps its display matrix where the
// container stores one, and a warning says so where it cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "support/display_matrix.h"
#include "support/media_input.h"
#include "support/stream_contents.h"
#include "support/subtitle_cues.h"
#include "support/video_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::StreamContents;
using testing::TranscodeTest;
using EveryStreamTest = TranscodeTest;

constexpr const char* kCopyEverything = "map_all=0\nvcodec=copy\nacodec=copy\nscodec=copy";
constexpr const char* kCopyIntoMp4 = "map_all=0\nvcodec=copy\nacodec=copy\nscodec=mov_text";
// An MP4 keeps its chapters in a track of its own, which reads back as a
// data stream after the others.
constexpr const char* kMp4ChapterTrack = "bin_data";

std::vector<std::string> CodecNames(const std::vector<StreamContents>& streams) {
  std::vector<std::string> names;
  for (const StreamContents& stream : streams) names.push_back(stream.codecName);
  return names;
}

// The lines with the output's name in place of %s.
std::vector<std::string> NamingOutput(std::vector<std::string> lines, const fs::path& output) {
  for (std::string& text : lines) text.replace(text.find("%s"), 2, output.string());
  return lines;
}

// The clockwise turn of the file's first picture stream's display matrix.
std::optional<double> ClockwiseTurnOf(const fs::path& file) {
  const testing::StreamDecoder pictures(file, AVMEDIA_TYPE_VIDEO, -1);
  const std::optional<testing::DisplayMatrix> matrix = testing::DisplayMatrixOf(pictures.Stream());
  if (!matrix) return std::nullopt;
  return -testing::CounterClockwiseDegrees(*matrix);
}

// The log lines that name a stream left out.
std::vector<std::string> LeftOutLines(const testing::LogLines& log) {
  std::vector<std::string> lines;
  for (const auto& [level, text] : log) {
    if (text.find(") is left out of '") != std::string::npos) lines.push_back(text);
  }
  return lines;
}

TEST_F(EveryStreamTest, MatroskaKeepsEveryStreamAsItIs) {
  const fs::path output = folder / "copy.mkv";
  ASSERT_EQ(Convert(fixtures::kManyStreams, "", output, kCopyEverything), "");
  EXPECT_TRUE(engine.Finished());
  const std::vector<StreamContents> source =
      testing::ReadStreamContents(MediaPath(fixtures::kManyStreams));
  const std::vector<StreamContents> copy = testing::ReadStreamContents(output);
  ASSERT_EQ(CodecNames(copy), CodecNames(source));
  for (size_t index = 0; index < source.size(); ++index) {
    SCOPED_TRACE("stream " + std::to_string(index));
    EXPECT_EQ(copy[index].type, source[index].type);
    EXPECT_EQ(copy[index].language, source[index].language);
    EXPECT_EQ(copy[index].isDefault, source[index].isDefault);
    EXPECT_EQ(copy[index].isForced, source[index].isForced);
    EXPECT_EQ(copy[index].packetCount, source[index].packetCount);
    EXPECT_EQ(copy[index].packetBytes, source[index].packetBytes);
    EXPECT_EQ(copy[index].packetChecksum, source[index].packetChecksum);
    EXPECT_EQ(copy[index].fileName, source[index].fileName);
    EXPECT_EQ(copy[index].attachedBytes, source[index].attachedBytes);
  }
  // The fixture's own promises, so that the comparison above means something.
  EXPECT_EQ(copy[2].language, "fra");
  EXPECT_FALSE(copy[2].isDefault);
  EXPECT_TRUE(copy[3].isForced);
  EXPECT_EQ(copy[4].fileName, fixtures::kAttachedFontName);
  EXPECT_EQ(copy[4].attachedBytes, fixtures::AttachedFontBytes());
  const std::vector<testing::SubtitleCue> cues = testing::DecodeSubtitleCues(output, 3);
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text, "First");
  EXPECT_NEAR(cues[0].startSeconds, 0.5, 0.001);
  EXPECT_NEAR(cues[0].endSeconds, 1.0, 0.001);
  EXPECT_EQ(cues[1].text, "Second");
  EXPECT_NEAR(cues[1].startSeconds, 1.2, 0.001);
  EXPECT_NEAR(cues[1].endSeconds, 1.8, 0.001);
  EXPECT_TRUE(LeftOutLines(log).empty());
}

// What each container keeps of each source, and the one line for each
// stream it cannot hold.
TEST_F(EveryStreamTest, EachContainerKeepsWhatItCanHoldAndNamesTheRest) {
  struct Case {
    std::string input;
    const char* output;
    const char* options;
    std::vector<std::string> codecs;
    std::vector<std::string> leftOut;  // the end of each line, after the output's name
  };
  const Case cases[] = {
      {fixtures::kManyStreams,
       "many.mp4",
       kCopyIntoMp4,
       {"h264", "aac", "mp3", "mov_text", kMp4ChapterTrack},
       {"Stream #0.4 (attachment, ttf) is left out of '%s': the mp4 container cannot hold "
        "attached files"}},
      {fixtures::kBitmapSubtitles,
       "bitmaps.mp4",
       kCopyIntoMp4,
       {"h264"},
       {"Stream #0.1 (subtitle, dvd_subtitle) is left out of '%s': mov_text subtitles cannot be "
        "made from dvd_subtitle"}},
      {fixtures::kBitmapSubtitles, "bitmaps.mkv", kCopyEverything, {"h264", "dvd_subtitle"}, {}},
      {fixtures::kManyStreams,
       "many.avi",
       kCopyEverything,
       {"h264", "aac", "mp3"},
       {"Stream #0.3 (subtitle, subrip) is left out of '%s': the avi container cannot hold subrip",
        "Stream #0.4 (attachment, ttf) is left out of '%s': the avi container cannot hold "
        "attached files"}},
      {fixtures::kM4aWithCover,
       "cover.avi",
       kCopyEverything,
       {"aac"},
       {"Stream #0.1 (cover, png) is left out of '%s': the avi container cannot hold this cover "
        "picture"}},
      // The MP4 made above: its chapter track becomes chapters again, and
      // its mov_text Matroska's own subtitles.
      {(folder / "many.mp4").string(),
       "again.mkv",
       kCopyEverything,
       {"h264", "aac", "mp3", "ass"},
       {"Stream #0.4 (data, bin_data) is left out of '%s': no packets are read from it (a "
        "chapter track's chapters go as chapters)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " into " + c.output);
    log.clear();
    const fs::path output = folder / c.output;
    ASSERT_EQ(Convert(c.input, "", output, c.options), "");
    EXPECT_TRUE(engine.Finished());
    EXPECT_EQ(CodecNames(testing::ReadStreamContents(output)), c.codecs);
    std::vector<std::string> expected;
    for (std::string text : c.leftOut) {
      text.replace(text.find("%s"), 2, output.string());
      expected.push_back(text);
    }
    EXPECT_EQ(LeftOutLines(log), expected);
  }
}

// A copy the container does not carry in a form players read becomes its
// fallback (H.264 and AAC here), named in a warning: Cinepak has no
// Matroska codec id, MP4 carries no PCM. The converted pictures are the
// source's, every one of them, and what the container carries is still
// copied packet for packet.
TEST_F(EveryStreamTest, ACopyTheContainerDoesNotCarryIsConvertedAndNamed) {
  struct Case {
    const char* output;
    const char* options;
    std::vector<std::string> codecs;
    std::vector<std::string> warnings;
    int copiedStream;  // kept packet for packet; -1: none
  };
  const std::string convertedPictures =
      "Stream #0.0 (video, cinepak) is converted to h264 for '%s': the %s container does not "
      "carry cinepak in a form players read";
  const auto inContainer = [&convertedPictures](const char* container) {
    std::string line = convertedPictures;
    line.replace(line.rfind("%s"), 2, container);
    return line;
  };
  const Case cases[] = {
      {"cinepak.mkv", kCopyEverything, {"h264", "pcm_s16le"}, {inContainer("matroska")}, 1},
      {"cinepak.mp4",
       kCopyIntoMp4,
       {"h264", "aac"},
       {inContainer("mp4"),
        "Stream #0.1 (audio, pcm_s16le) is converted to aac for '%s': the mp4 container does not "
        "carry pcm_s16le in a form players read"},
       -1},
  };
  const std::vector<StreamContents> source =
      testing::ReadStreamContents(MediaPath(fixtures::kCinepakPcm));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path output = folder / c.output;
    ASSERT_EQ(Convert(fixtures::kCinepakPcm, "", output, c.options), "");
    EXPECT_TRUE(engine.Finished());
    const std::vector<StreamContents> made = testing::ReadStreamContents(output);
    EXPECT_EQ(CodecNames(made), c.codecs);
    EXPECT_EQ(engine.Warnings(), NamingOutput(c.warnings, output));
    const testing::DecodedVideo pictures = testing::DecodeVideo(output);
    EXPECT_EQ(pictures.width, 320);
    EXPECT_EQ(pictures.height, 240);
    EXPECT_EQ(pictures.FrameCount(), fixtures::kFrameCount);
    EXPECT_EQ(pictures.FlashFrame(), fixtures::kFlashFrame);
    if (c.copiedStream >= 0) {
      EXPECT_EQ(made[c.copiedStream].packetChecksum, source[c.copiedStream].packetChecksum);
    }
  }
}

// A copied picture stream takes its display matrix along where the
// container stores one (MP4); where it cannot (Matroska, MPEG-TS, with or
// without map_all), a warning says how players will show it. A picture
// stream converted instead (into WebM) is turned upright and needs none.
TEST_F(EveryStreamTest, ADisplayMatrixGoesWithItsCopiedStream) {
  struct Case {
    const char* output;
    const char* options;
    std::optional<double> clockwiseDegrees;  // read back; none: no matrix
    std::vector<std::string> warnings;
    int shownWidth;
  };
  const std::string unstored =
      "Stream #0.0 (video, h264) is copied into '%s' without its display matrix: the %s "
      "container cannot store it, so players show its pictures as stored, not turned 90 degrees "
      "clockwise";
  const auto inContainer = [&unstored](const char* container) {
    std::string line = unstored;
    line.replace(line.rfind("%s"), 2, container);
    return line;
  };
  const Case cases[] = {
      {"turned.mp4", kCopyIntoMp4, fixtures::kRotated90Degrees, {}, 320},
      {"turned.mkv", kCopyEverything, std::nullopt, {inContainer("matroska")}, 320},
      {"turned.ts", "vcodec=copy\nacodec=copy", std::nullopt, {inContainer("mpegts")}, 320},
      {"upright.webm",
       kCopyEverything,
       std::nullopt,
       {"Stream #0.0 (video, h264) is converted to vp9 for '%s': the webm container does not "
        "carry h264 in a form players read",
        "Stream #0.1 (audio, aac) is converted to opus for '%s': the webm container does not "
        "carry aac in a form players read"},
       240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path output = folder / c.output;
    ASSERT_EQ(Convert(fixtures::kRotated90, "", output, c.options), "");
    EXPECT_EQ(engine.Warnings(), NamingOutput(c.warnings, output));
    const std::optional<double> turn = ClockwiseTurnOf(output);
    ASSERT_EQ(turn.has_value(), c.clockwiseDegrees.has_value());
    if (turn) EXPECT_NEAR(std::remainder(*turn - *c.clockwiseDegrees, 360.0), 0.0, 0.01);
    const testing::DecodedVideo pictures = testing::DecodeVideo(output);
    EXPECT_EQ(pictures.width, c.shownWidth);
    EXPECT_EQ(pictures.FrameCount(), fixtures::kFrameCount);
  }
}

// Subtitles an MP4 player shows: text cues become mov_text, their texts and
// times kept.
TEST_F(EveryStreamTest, TextSubtitlesBecomeMovTextInMp4) {
  const fs::path output = folder / "cues.mp4";
  ASSERT_EQ(Convert(fixtures::kManyStreams, "", output, kCopyIntoMp4), "");
  const std::vector<testing::SubtitleCue> source =
      testing::DecodeSubtitleCues(MediaPath(fixtures::kManyStreams), 3);
  const std::vector<testing::SubtitleCue> made = testing::DecodeSubtitleCues(output, 3);
  ASSERT_EQ(made.size(), source.size());
  for (size_t index = 0; index < source.size(); ++index) {
    EXPECT_EQ(made[index].text, source[index].text);
    EXPECT_NEAR(made[index].startSeconds, source[index].startSeconds, 0.001);
    EXPECT_NEAR(made[index].endSeconds, source[index].endSeconds, 0.001);
  }
  const std::vector<StreamContents> streams = testing::ReadStreamContents(output);
  ASSERT_EQ(streams.size(), 5u);  // the chapter track last
  EXPECT_EQ(streams[1].language, "eng");
  EXPECT_EQ(streams[2].language, "fra");
  EXPECT_EQ(streams[3].language, "eng");
}

// Attached files have no packets, and subtitles pause between cues (the
// first starts at 0.5 s): the time limit goes by the pictures and sound.
TEST_F(EveryStreamTest, ATimeLimitGoesByThePicturesAndTheSound) {
  const fs::path output = folder / "limited.mkv";
  ASSERT_EQ(Convert(fixtures::kManyStreams, "", output, std::string(kCopyEverything) + "\nt=0.3"),
            "");
  const std::vector<StreamContents> streams = testing::ReadStreamContents(output);
  ASSERT_EQ(CodecNames(streams), (std::vector<std::string>{"h264", "aac", "mp3", "subrip", "ttf"}));
  // 7.5 pictures; they come out of order: up to two past the limit.
  EXPECT_GE(streams[0].packetCount, 8);
  EXPECT_LE(streams[0].packetCount, 10);
  EXPECT_EQ(streams[3].packetCount, 0);
}

// A cover stays the cover: in Matroska an attached picture file, in MP4
// the file's cover, the same picture either way.
TEST_F(EveryStreamTest, CoversStayCovers) {
  for (const char* name : {"cover.mkv", "cover.mp4", "again.mkv"}) {
    SCOPED_TRACE(name);
    const std::string input = std::string(name) == "again.mkv" ? (folder / "cover.mkv").string()
                                                               : fixtures::kM4aWithCover;
    const fs::path output = folder / name;
    ASSERT_EQ(Convert(input, "", output, kCopyEverything), "");
    const std::vector<StreamContents> streams = testing::ReadStreamContents(output);
    const std::vector<StreamContents> source =
        testing::ReadStreamContents(MediaPath(fixtures::kM4aWithCover));
    ASSERT_EQ(CodecNames(streams), CodecNames(source));
    EXPECT_TRUE(streams[1].isCover);
    EXPECT_EQ(streams[1].packetCount, 1);
    EXPECT_EQ(streams[1].packetChecksum, source[1].packetChecksum);
    EXPECT_EQ(streams[0].packetBytes, source[0].packetBytes);
    EXPECT_TRUE(LeftOutLines(log).empty());
  }
}

// Without the option an output takes one stream of each kind, as always.
TEST_F(EveryStreamTest, TheOptionIsForOneOutputAndAnUnknownInputFails) {
  const fs::path first = folder / "first.mkv";
  ASSERT_EQ(Convert(fixtures::kManyStreams, "", first, "vcodec=copy\nacodec=copy\nscodec=copy"),
            "");
  EXPECT_EQ(CodecNames(testing::ReadStreamContents(first)),
            (std::vector<std::string>{"h264", "aac", "subrip"}));
  EXPECT_EQ(Open(fixtures::kManyStreams, "", folder / "none.mkv", "map_all=1\nvcodec=copy"),
            "map_all fail: Could not find input file #1");
}

}  // namespace
}  // namespace ombrel
