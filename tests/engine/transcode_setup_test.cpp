// How a conversion is set up: which input stream feeds each output stream,
// what the set-up refuses, two-pass statistics files, metadata, subtitles.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/media_input.h"
#include "support/media_summary.h"
#include "support/subtitle_cues.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using TranscodeSetupTest = testing::TranscodeTest;

// The lines logged from "Stream mapping:" on.
std::vector<std::string> MappingLines(const testing::LogLines& log) {
  // The log may hold several conversions. Every matching line after the first header is kept, so a
  // test that converts twice has to clear the log in between to see one mapping alone.
  std::vector<std::string> lines;
  bool listing = false;
  for (const auto& [level, text] : log) {
    // Once true it stays true; "  Stream #" lines logged before the header are dropped.
    listing = listing || text == "Stream mapping:";
    if (listing && (text.starts_with("Stream mapping") || text.starts_with("  Stream #") ||
                    text.starts_with(" [sync"))) {
      lines.push_back(text);
    }
  }
  return lines;
}

// Reads one container-level tag. A missing key and an empty value both give "", so a comparison
// with "" can't tell them apart. With flags 0, av_dict_get matches the whole key and ignores case.
std::string Tag(const fs::path& file, const char* key) {
  InputContextPtr input = testing::OpenMedia(file);
  const AVDictionaryEntry* entry = lav::av_dict_get(input->metadata, key, nullptr, 0);
  // The returned string is built before input goes out of scope, while the dictionary entry still
  // exists.
  return entry != nullptr ? entry->value : "";
}

TEST_F(TranscodeSetupTest, StreamsAreChosenByKindNotByPosition) {
  // A file whose sound comes first: its only output stream gets a picture
  // stream added after it.
  const fs::path audioFirst = folder / "audio_first.mkv";
  ASSERT_EQ(Open(fixtures::kH264Aac, "", audioFirst, "vn\nacodec=copy"), "");
  // The codec is set before newvideo adds the stream. The vn given to Open kept the picture out at
  // first, so sound takes index 0 and the picture index 1.
  ASSERT_EQ(Parse("vcodec=copy\nnewvideo"), "");
  ASSERT_EQ(Run(), "");
  const testing::MediaSummary made = testing::SummariseMedia(audioFirst);
  ASSERT_EQ(made.streams.size(), 2u);
  ASSERT_EQ(made.streams[0].type, AVMEDIA_TYPE_AUDIO);

  // Without this, the mapping of the first conversion would be listed ahead of the second one's.
  log.clear();
  ASSERT_EQ(Convert(audioFirst.string(), "", folder / "x.mkv", "vcodec=copy\nacodec=copy"), "");
  // The output puts its picture first although the input has it second: output 0 is fed by input
  // stream 1, output 1 by input stream 0. Matching by position would pair 0 with 0.
  EXPECT_EQ(MappingLines(log), (std::vector<std::string>{"Stream mapping:", "  Stream #0.1 -> #0.0",
                                                         "  Stream #0.0 -> #0.1"}));
}

TEST_F(TranscodeSetupTest, OneInputStreamCanFeedSeveralOutputStreams) {
  const fs::path output = folder / "twice.mkv";
  // The input has no second picture stream to offer, so the stream added below must share stream 0
  // with the first.
  ASSERT_EQ(Open(fixtures::kVideoOnly, "", output, "vcodec=copy"), "");
  ASSERT_EQ(Parse("vcodec=copy\nnewvideo"), "");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(MappingLines(log), (std::vector<std::string>{"Stream mapping:", "  Stream #0.0 -> #0.0",
                                                         "  Stream #0.0 -> #0.1"}));
  EXPECT_EQ(testing::SummariseMedia(output).CountOfType(AVMEDIA_TYPE_VIDEO), 2);
}

// A map reads file:stream, with an optional sync file and stream after it. Here 0:0:0.1 feeds
// output 0 from stream 0 and times it by stream 1. The map 0:1 names no sync stream, is its own
// reference and gets no sync line.
TEST_F(TranscodeSetupTest, StreamMapsAndTheirSyncStreams) {
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", folder / "mapped.mkv",
                    "vcodec=copy\nacodec=copy\nmap=0:0:0.1\nmap=0:1"),
            "");
  EXPECT_EQ(MappingLines(log), (std::vector<std::string>{"Stream mapping:", "  Stream #0.0 -> #0.0",
                                                         " [sync #0.1]", "  Stream #0.1 -> #0.1"}));
}

// Each case opens without complaint and is refused only when Run starts the conversion. The first
// case has two output streams but one map; in the fourth, the maps are in the wrong order, so
// sound stream 1 would feed the picture at output 0.
TEST_F(TranscodeSetupTest, RefusedSetUps) {
  const struct {
    const char* input;
    const char* outputOptions;
    // newvideo belongs here because it adds a stream to an output that is already open.
    const char* added;  // options after the output is open
    const char* message;
  } cases[] = {
      {fixtures::kH264Aac, "vcodec=copy\nacodec=copy\nmap=0:0", "",
       "Number of stream maps must match number of output streams"},
      {fixtures::kH264Aac, "vcodec=copy\nacodec=copy\nmap=0:0\nmap=0:5", "",
       "Could not find input stream #0.5"},
      {fixtures::kH264Aac, "vcodec=copy\nacodec=copy\nmap=0:0:0.7\nmap=0:1", "",
       "Could not find sync stream #0.7"},
      {fixtures::kH264Aac, "vcodec=copy\nacodec=copy\nmap=0:1\nmap=0:0", "",
       "Codec type mismatch for mapping #0.1 -> #0.0"},
      {fixtures::kMp3Only, "acodec=copy", "vcodec=copy\nnewvideo",
       "Could not find input stream matching output stream #0.1"},
      {fixtures::kMp3Only, "an", "", "Output file does not contain any stream"},
      {fixtures::kH264Aac, "vcodec=copy\nacodec=copy\nvol=512", "",
       "-acodec copy and -vol are incompatible (frames are not decoded)"},
      {fixtures::kH264Aac, "vcodec=copy\nacodec=copy\nmap_meta_data=1:0", "",
       "Invalid output file index 1 map_meta_data(1,0)"},
      {fixtures::kH264Aac, "vcodec=copy\nacodec=copy\nmap_meta_data=0:3", "",
       "Invalid input file index 3 map_meta_data(0,3)"},
      {fixtures::kH264Aac, "acodec=copy\nvfilters=hflip\nvcodec=mpeg4", "croptop=8",
       "Error opening filters: Cannot enable crop options and filters at the same time."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputOptions);
    const fs::path output = folder / "refused.mkv";
    // A failure here would mean the refusal came too early, before the step under test.
    ASSERT_EQ(Open(c.input, "", output, c.outputOptions), "");
    // Most cases add nothing; an empty text parses without failure.
    ASSERT_EQ(Parse(c.added), "");
    EXPECT_EQ(Run(), c.message);
    EXPECT_FALSE(engine.Finished());
    // The same path serves every case, so a file left behind would also spoil this check for the
    // next one.
    EXPECT_FALSE(fs::exists(output));  // still empty, so removed
  }
}

TEST_F(TranscodeSetupTest, TwoPassStatisticsFiles) {
  // Statistics only for encoded streams, named after the stream's place in
  // the output table.
  const std::string prefix = (folder / "stats").string();
  // The first stream is copied and the one added below is encoded, which makes the encoded stream
  // number 1. Its file is therefore stats-1.log, and no stats-0.log may appear.
  ASSERT_EQ(Open(fixtures::kVideoOnly, "", folder / "first.avi",
                 "vcodec=copy\npass=1\npasslogfile=" + prefix),
            "");
  ASSERT_EQ(Parse("vcodec=mpeg4\nnewvideo"), "");
  Run();  // the statistics files exist once the encoders are open
  EXPECT_FALSE(fs::exists(prefix + "-0.log"));
  EXPECT_TRUE(fs::exists(prefix + "-1.log"));

  // Without a name, each output keeps its own beside it.
  const fs::path output = folder / "second.avi";
  // Open resets the options, so the passlogfile given above no longer applies and the default name
  // is used.
  ASSERT_EQ(Open(fixtures::kVideoOnly, "", output, "vcodec=mpeg4\npass=1"), "");
  Run();
  // The default name is the whole output path, extension included, then the suffix and the stream
  // index: second.avi.ffmpeg2pass-0.log.
  EXPECT_TRUE(fs::exists(output.string() + ".ffmpeg2pass-0.log"));

  // The second pass needs them.
  const fs::path other = folder / "third.avi";
  // No first pass was run for this output, so its default statistics file does not exist and the
  // conversion fails with that file's name.
  EXPECT_EQ(Convert(fixtures::kVideoOnly, "", other, "vcodec=mpeg4\npass=2"),
            "creat open fail: " + other.string() + ".ffmpeg2pass-0.log");
}

TEST_F(TranscodeSetupTest, MetadataMapsTakeTheInputsTexts) {
  const fs::path titled = folder / "titled.mkv";
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", titled,
                    "vcodec=copy\nacodec=copy\ntitle=Night train\nauthor=Ombrel"),
            "");
  // Makes sure the source really carries the title; otherwise a failure below could come from
  // either conversion.
  ASSERT_EQ(Tag(titled, "title"), "Night train");
  const fs::path mapped = folder / "mapped.mkv";
  // The map reads output:input, so output 0 takes its texts from input 0.
  ASSERT_EQ(Convert(titled.string(), "", mapped, "vcodec=copy\nacodec=copy\nmap_meta_data=0:0"),
            "");
  EXPECT_EQ(Tag(mapped, "title"), "Night train");
  // The text given as author is found under the key artist.
  EXPECT_EQ(Tag(mapped, "artist"), "Ombrel");
}

// Without a map, an output takes over what describes its source, into MP4
// and AVI as well as Matroska: the texts and the recording time (not the
// conversion's); a text the options set wins.
TEST_F(TranscodeSetupTest, OutputsKeepTheSourcesTextsAndRecordingTime) {
  const fs::path titled = folder / "titled.mkv";
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", titled,
                    "vcodec=copy\nacodec=copy\ntitle=Night train\nauthor=Ombrel\nalbum=Trips\n"
                    "timestamp=2019-12-20T17:08:32Z"),
            "");
  ASSERT_EQ(Tag(titled, "album"), "Trips");
  for (const char* name : {"kept.mp4", "kept.avi", "kept.mkv"}) {
    SCOPED_TRACE(name);
    const fs::path output = folder / name;
    // Both streams are encoded again, into formats that all three containers can hold.
    ASSERT_EQ(Convert(titled.string(), "", output, "vcodec=mpeg4\nacodec=libmp3lame"), "");
    EXPECT_EQ(Tag(output, "title"), "Night train");
    EXPECT_EQ(Tag(output, "artist"), "Ombrel");
    // For AVI, only the title and the artist are checked.
    if (fs::path(name).extension() != ".avi") {
      EXPECT_EQ(Tag(output, "album"), "Trips");
      // Compares up to the seconds, as the tag may go on with a fraction or a zone.
      EXPECT_TRUE(Tag(output, "creation_time").starts_with("2019-12-20T17:08:32")) << name;
    }
  }
  const fs::path retitled = folder / "retitled.mkv";
  ASSERT_EQ(Convert(titled.string(), "", retitled, "vcodec=copy\nacodec=copy\ntitle=Other"), "");
  EXPECT_EQ(Tag(retitled, "title"), "Other");
  // The override works text by text: a new title does not stop the artist from being taken over.
  EXPECT_EQ(Tag(retitled, "artist"), "Ombrel");
}

TEST_F(TranscodeSetupTest, TextSubtitlesAreEncodedAgain) {
  const fs::path output = folder / "subtitles.mkv";
  // No scodec is given, so the subtitles go through a decoder and an encoder instead of being
  // copied.
  ASSERT_EQ(Convert(fixtures::kSubtitlesTwoAudio, "", output, "vcodec=copy\nacodec=copy"), "");
  const auto cues = testing::DecodeSubtitleCues(output);
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text, "First");
  // The margin of 2 ms leaves room for rounding to the millisecond steps Matroska normally uses.
  EXPECT_NEAR(cues[0].startSeconds, 0.5, 0.002);
  EXPECT_NEAR(cues[0].endSeconds, 1.0, 0.002);
  EXPECT_EQ(cues[1].text, "Second");
  EXPECT_NEAR(cues[1].startSeconds, 1.2, 0.002);
  EXPECT_NEAR(cues[1].endSeconds, 1.8, 0.002);
  EXPECT_EQ(testing::SummariseMedia(output).StreamsOfType(AVMEDIA_TYPE_SUBTITLE)[0].codecName,
            "ass");
}

TEST_F(TranscodeSetupTest, AStreamBothCopiedAndEncodedIsCopiedOncePerPacket) {
  const fs::path output = folder / "both.mkv";
  // scodec=copy covers the subtitle stream created with the output; the subrip stream added
  // afterwards is fed by the same source, one copied and one encoded.
  ASSERT_EQ(Open(fixtures::kSubtitlesTwoAudio, "", output, "vcodec=copy\nacodec=copy\nscodec=copy"),
            "");
  ASSERT_EQ(Parse("scodec=subrip\nnewsubtitle"), "");
  ASSERT_EQ(Run(), "");
  const testing::MediaSummary made = testing::SummariseMedia(output);
  const auto subtitles = made.StreamsOfType(AVMEDIA_TYPE_SUBTITLE);
  ASSERT_EQ(subtitles.size(), 2u);
  for (const testing::StreamSummary& stream : subtitles) {
    // Decodes one output stream at a time, so the cues of the two are not mixed.
    const auto cues = testing::DecodeSubtitleCues(output, stream.index);
    // An exact count matters here: a packet written twice would show up as extra cues even if the
    // texts were right.
    ASSERT_EQ(cues.size(), 2u) << stream.index;
    EXPECT_EQ(cues[0].text, "First");
    EXPECT_EQ(cues[1].text, "Second");
  }
}

TEST_F(TranscodeSetupTest, InputTimeOffsetAndScale) {
  const fs::path shifted = folder / "shifted.mkv";
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "itsoffset=1", shifted, "vcodec=copy"), "");
  // The source starts at 0, so an offset of one second becomes the start time itself.
  EXPECT_NEAR(*testing::SummariseMedia(shifted).startSeconds, 1.0, 0.001);
  const fs::path stretched = folder / "stretched.mkv";
  // The value reads stream:factor, so the times of stream 0 are doubled.
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "itsscale=0:2", stretched, "vcodec=copy"), "");
  // At twice the spacing one frame lasts 2 / kFrameRate seconds, so the margin is one stretched
  // frame.
  EXPECT_NEAR(*testing::SummariseMedia(stretched).durationSeconds, 2 * fixtures::kDurationSeconds,
              2.0 / fixtures::kFrameRate);
}

}  // namespace
}  // namespace ombrel
