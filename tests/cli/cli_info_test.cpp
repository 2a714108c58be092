// --info: what each source holds, its sound, subtitle and picture tracks with
// their languages, titles and flags, in plain words and as --json events;
// a file that cannot be read is named and the others still listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/track_rich_clip.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own sandbox holding the two extremes --info has to cope with: a Matroska clip
// with video, sound and subtitle tracks, and a text file that is no media. Both are made before
// the test body runs, so a test is free to rename or add files.
class CliInfoTest : public BoundLibrariesTest {
 protected:
  void SetUp() override {
    film = sandbox.SourceFolder() / "film.mkv";
    WriteTrackRichClip(film);
    unreadable = sandbox.AddSource(fixtures::kTextFile);
  }

  CliSandbox sandbox;
  fs::path film;
  fs::path unreadable;
};

// A missing field gives a reference to the static kMissing, which outlives the call; otherwise the
// reference points into object, which must stay alive while it is used. kMissing has a kind that
// Shown prints as "?" and no objects, so a missing "tracks" reads as an empty list and fails the
// size check instead of crashing the test.
const JsonField& FieldOf(const JsonObject& object, const std::string& name) {
  static const JsonField kMissing{JsonField::Kind::kNested};
  const auto field = object.find(name);
  return field != object.end() ? field->second : kMissing;
}

// A field's text; "null" for null, "?" when the field is something else.
std::string Shown(const JsonObject& object, const std::string& name) {
  const JsonField& field = FieldOf(object, name);
  switch (field.kind) {
    case JsonField::Kind::kString: return field.text;
    case JsonField::Kind::kNull: return "null";
    case JsonField::Kind::kBoolean: return field.boolean ? "true" : "false";
    // The cast cuts off fractions: 25.0 shows as "25", and 29.97 would show as "29". Use this for
    // whole numbers only, and compare others through FieldOf(...).number.
    case JsonField::Kind::kNumber: return std::to_string(static_cast<int64_t>(field.number));
    default: return "?";
  }
}

TEST_F(CliInfoTest, JsonListsEveryTrackWithItsTagsAndNamesAFileItCannotRead) {
  const fs::path cover = sandbox.AddSource(fixtures::kMp3WithCover);
  // The unreadable file stands between two good ones, so the cover's event proves that the run
  // went on after the failure.
  const ProcessOutput run =
      sandbox.Run({"--info", "--json", film.string(), unreadable.string(), cover.string()});
  // One unreadable file is enough for the failed status, though the other two were listed.
  EXPECT_EQ(run.exitCode, kFailedExit) << run.errors;
  const JsonRun json = ReadJsonRun(run);
  // One start event and one info event per file, 1 + 3 = 4, with no summary at the end. It is an
  // ASSERT because the lines below index up to events[3].
  ASSERT_EQ(json.events.size(), 4u) << run.out;
  EXPECT_EQ(TextOf(json.events[0], "event"), "start");

  // The files in their order, the one that cannot be read among them.
  const JsonObject& filmInfo = json.events[1];
  const JsonObject& failedInfo = json.events[2];
  const JsonObject& coverInfo = json.events[3];
  for (const JsonObject* event : {&filmInfo, &failedInfo, &coverInfo}) {
    EXPECT_EQ(TextOf(*event, "event"), "info");
  }
  EXPECT_EQ(TextOf(filmInfo, "file"), film.string());
  EXPECT_TRUE(IsNull(filmInfo, "error"));
  EXPECT_EQ(TextOf(failedInfo, "file"), unreadable.string());
  EXPECT_TRUE(TextOf(failedInfo, "error").starts_with(unreadable.string() + ": "))
      << TextOf(failedInfo, "error");
  EXPECT_TRUE(IsNull(failedInfo, "size"));
  EXPECT_EQ(TextOf(coverInfo, "file"), cover.string());
  EXPECT_TRUE(IsNull(coverInfo, "error"));

  // Every value is held as text in the form Shown gives, so "null" here means a JSON null. Sound
  // tracks alone have channels and a layout, subtitles alone have a form, and a cue count is
  // expected for the subrip track but not for the ass one.
  const struct {
    const char* kind;
    const char* codec;
    const char* language;
    const char* title;
    const char* isDefault;
    const char* forced;
    const char* channels;
    const char* layout;
    const char* form;
    const char* cues;
  } expected[] = {
      {"video", "mpeg4", "eng", "Feature", "true", "false", "null", "null", "null", "null"},
      {"audio", "ac3", "eng", "English 5.1", "true", "false", "6", "5.1(side)", "null", "null"},
      {"audio", "aac", "fra", "Français", "false", "true", "2", "stereo", "null", "null"},
      {"audio", "aac", "eng", "Commentary", "false", "false", "2", "stereo", "null", "null"},
      {"subtitle", "subrip", "eng", "English", "true", "false", "null", "null", "text", "2"},
      {"subtitle", "ass", "fra", "Forcés", "false", "true", "null", "null", "text", "null"},
  };
  const std::vector<JsonObject>& tracks = FieldOf(filmInfo, "tracks").objects;
  // Stops the test when the counts differ, since the loop runs over tracks and would otherwise
  // read past the end of expected.
  ASSERT_EQ(tracks.size(), std::size(expected)) << run.out;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i));
    const JsonObject& track = tracks[i];
    EXPECT_EQ(Shown(track, "index"), std::to_string(i));
    EXPECT_EQ(Shown(track, "kind"), expected[i].kind);
    EXPECT_EQ(Shown(track, "codec"), expected[i].codec);
    EXPECT_EQ(Shown(track, "language"), expected[i].language);
    EXPECT_EQ(Shown(track, "title"), expected[i].title);
    EXPECT_EQ(Shown(track, "default"), expected[i].isDefault);
    EXPECT_EQ(Shown(track, "forced"), expected[i].forced);
    EXPECT_EQ(Shown(track, "channels"), expected[i].channels);
    EXPECT_EQ(Shown(track, "channel_layout"), expected[i].layout);
    EXPECT_EQ(Shown(track, "subtitle_form"), expected[i].form);
    EXPECT_EQ(Shown(track, "cues"), expected[i].cues);
  }
  // Compared as a number, because Shown would let 25.5 pass as "25".
  EXPECT_EQ(FieldOf(tracks[0], "frame_rate").number, 25.0);
  EXPECT_EQ(Shown(tracks[0], "width") + "x" + Shown(tracks[0], "height"), "160x120");
  EXPECT_EQ(Shown(tracks[1], "sample_rate"), "48000");

  const std::vector<JsonObject>& coverTracks = FieldOf(coverInfo, "tracks").objects;
  // An MP3 with a cover has two tracks, the sound first; its picture is expected as kind "cover",
  // not as "video".
  ASSERT_EQ(coverTracks.size(), 2u) << run.out;
  EXPECT_EQ(Shown(coverTracks[1], "kind"), "cover");
}

// A block per file, a line per track; a name that would steer the terminal
// is shown escaped.
TEST_F(CliInfoTest, PlainWordsGiveALinePerTrack) {
  // The name holds a real ESC byte; the hex escape ends at the bracket, which is no hex digit.
  // After the rename the film member no longer names an existing file, so the test goes on with
  // hostile.
  const fs::path hostile = sandbox.SourceFolder() / "film\x1b[2J.mkv";
  fs::rename(film, hostile);
  const ProcessOutput run = sandbox.Run({"--info", hostile.string(), unreadable.string()});
  EXPECT_EQ(run.exitCode, kFailedExit);
  const std::vector<std::string> lines = run.OutLines();
  // One heading and six tracks make 7 lines. The exact count also shows that the unreadable file
  // gets no line on standard output.
  ASSERT_EQ(lines.size(), 7u) << run.out;
  // The doubled backslash makes this the four visible characters \x1b, not the control byte.
  const std::string shownName = (sandbox.SourceFolder() / "film\\x1b[2J.mkv").string();
  // Only the start and the end of the heading are compared, which leaves the file's size in kB
  // open.
  EXPECT_TRUE(lines[0].starts_with(shownName + ": 0:01, ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" kB, 6 tracks")) << lines[0];
  const std::vector<std::string> trackLines(lines.begin() + 1, lines.end());
  // What a track lacks is left out of its line instead of being shown empty: #3 has neither flag,
  // so it ends at its title, and #5 ends at "forced" without a cue count.
  EXPECT_EQ(trackLines, (std::vector<std::string>{
                            "  #0 video: mpeg4, 160x120, 25 fps, eng, \"Feature\", default",
                            "  #1 audio: ac3, 5.1(side), 6 channels, 48000 Hz, eng, "
                            "\"English 5.1\", default",
                            "  #2 audio: aac, stereo, 2 channels, 48000 Hz, fra, \"Français\", "
                            "forced",
                            "  #3 audio: aac, stereo, 2 channels, 48000 Hz, eng, \"Commentary\"",
                            "  #4 subtitle: subrip, text, eng, \"English\", default, 2 cues",
                            "  #5 subtitle: ass, text, fra, \"Forcés\", forced",
                        }));
  // The file that cannot be read: one line naming it, on standard error.
  const std::vector<std::string> errors = run.ErrorLines();
  ASSERT_EQ(errors.size(), 1u) << run.errors;
  EXPECT_TRUE(errors[0].starts_with(unreadable.string() + ": ")) << errors[0];
}

}  // namespace
}  // namespace ombrel::testing
