// docs/cli-json.md is the contract of --json: every event a run writes has
// exactly the fields the page's table lists for it, of the types it says
// (the tracks of --info's events those of the track table), and the page
// names every result value and exit status the program uses.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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
using Kind = JsonField::Kind;

// A row of a markdown table, its cells trimmed; none for a line that is no
// row.
std::vector<std::string> TableCells(const std::string& line) {
  // Both outer bars are needed. A line of a single "|" passes this test too, but substr then gives
  // an empty string and no cells, so it counts as no row.
  if (!line.starts_with("|") || !line.ends_with("|")) return {};
  std::vector<std::string> cells;
  // The outer bars are cut off first, as the leading one would yield an empty first cell: "| a | b
  // |" becomes " a | b " and splits into "a" and "b".
  std::stringstream row(line.substr(1, line.size() - 2));
  for (std::string cell; std::getline(row, cell, '|');) {
    const auto first = cell.find_first_not_of(' ');
    const auto last = cell.find_last_not_of(' ');
    // A cell of nothing but spaces is kept as "", so that the number of cells, by which
    // ReadContract tells the tables apart, stays right.
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// What the page says: event (or "track") -> field -> type, from the tables
// of four columns; and the first cell of every table of two columns
// (results, exit statuses).
struct Contract {
  // The outer key must be spelled exactly as EventKey returns it, for example "start (file)", and
  // the type as HasType knows it. If the page lists a field twice for one event, the later row
  // wins.
  std::map<std::string, std::map<std::string, std::string>> fields;
  // Results and exit statuses share this set, all as text, so the status 0 is looked up as "0".
  std::set<std::string> listedValues;
};

Contract ReadContract() {
  Contract contract;
  std::ifstream page(OMBREL_JSON_CONTRACT);
  // An EXPECT, because googletest's ASSERT macros cannot be used in a function that returns a
  // value. A page that does not open gives an empty contract, which the callers' checks then
  // refuse.
  EXPECT_TRUE(page.is_open()) << OMBREL_JSON_CONTRACT;
  for (std::string line; std::getline(page, line);) {
    const std::vector<std::string> cells = TableCells(line);
    // Skips lines that are no table row and the dashes under a table's heading.
    if (cells.empty() || cells[0].starts_with("---")) continue;
    // A heading row of the four-column tables is known by the word "field" in its second cell;
    // without this test it would be taken for an event.
    if (cells.size() == 4 && cells[1] != "field") contract.fields[cells[0]][cells[1]] = cells[2];
    if (cells.size() == 2) contract.listedValues.insert(cells[0]);
  }
  return contract;
}

// "start" comes as the run's (first, without file) and as a file's.
std::string EventKey(const JsonObject& event) {
  // The two starts carry different fields, so each needs its own rows on the page. The other
  // events go by their plain name.
  const std::string kind = TextOf(event, "event");
  if (kind != "start") return kind;
  return event.contains("file") ? "start (file)" : "start (run)";
}

bool HasType(const JsonField& field, const std::string& type) {
  const std::string kOrNull = " or null";
  // The ending is cut off and the rest checked again: "integer or null" accepts a null at once,
  // and otherwise asks for "integer".
  if (type.ends_with(kOrNull)) {
    return field.kind == Kind::kNull ||
           HasType(field, type.substr(0, type.size() - kOrNull.size()));
  }
  if (type == "string") return field.kind == Kind::kString;
  if (type == "number") return field.kind == Kind::kNumber;
  // JSON has a single number type, so an integer is a number without a fraction: 25.0 passes,
  // 29.97 does not.
  if (type == "integer")
    return field.kind == Kind::kNumber && std::trunc(field.number) == field.number;
  if (type == "boolean") return field.kind == Kind::kBoolean;
  if (type == "array of strings") return field.kind == Kind::kStrings;
  // An empty array reads as one of strings.
  if (type == "array of tracks") {
    return field.kind == Kind::kObjects || (field.kind == Kind::kStrings && field.texts.empty());
  }
  // A misspelt type on the page fails the test here instead of letting the field go unchecked.
  ADD_FAILURE() << "the page names an unknown type: " << type;
  return false;
}

// Checks that object has exactly the fields listed, of their types; key
// names the object in messages, line is the whole event.
void CheckFields(const Contract& contract, const std::map<std::string, std::string>& listed,
                 const JsonObject& object, const std::string& key, const std::string& line) {
  // The comparison runs both ways: the first loop finds fields the page does not list, and the
  // second, using the names gathered here, finds listed fields the event lacks.
  std::set<std::string> written;
  for (const auto& [name, field] : object) {
    written.insert(name);
    const auto type = listed.find(name);
    if (type == listed.end()) {
      ADD_FAILURE() << key << " writes " << name << ", which the page does not list";
      continue;
    }
    EXPECT_TRUE(HasType(field, type->second)) << key << "." << name << ": " << line;
    if (type->second != "array of tracks") continue;
    const auto tracks = contract.fields.find("track");
    ASSERT_NE(tracks, contract.fields.end()) << "the page lists no track fields";
    // Each track is checked by the same function against the page's "track" rows, with a key such
    // as "info.tracks[]" in its messages.
    for (const JsonObject& track : field.objects) {
      CheckFields(contract, tracks->second, track, key + "." + name + "[]", line);
    }
  }
  for (const auto& [name, type] : listed) {
    EXPECT_TRUE(written.contains(name)) << key << " lacks " << name << ": " << line;
  }
}

// Checks every line of the run against the page; the events and results
// seen are added.
void CheckEvents(const Contract& contract, const ProcessOutput& run,
                 std::set<std::string>& seenEvents, std::set<std::string>& seenResults) {
  // A run that wrote nothing passes through here without a failure, so callers must also check the
  // sets of what was seen.
  bool first = true;
  for (const std::string& line : run.OutLines()) {
    const std::optional<JsonObject> event = ParseJsonObject(line);
    // An ASSERT leaves only this function; the caller goes on with the events gathered up to that
    // line.
    ASSERT_TRUE(event.has_value()) << "not JSON: " << line;
    const std::string key = EventKey(*event);
    if (first) {
      EXPECT_EQ(key, "start (run)") << "the first line";
      first = false;
    }
    seenEvents.insert(key);
    if (key == "result") seenResults.insert(TextOf(*event, "result"));
    const auto listed = contract.fields.find(key);
    ASSERT_NE(listed, contract.fields.end()) << "the page lists no event " << key;
    CheckFields(contract, listed->second, *event, key, line);
  }
}

TEST(CliJsonContractTest, EveryEventHasExactlyTheFieldsThePageLists) {
  const Contract contract = ReadContract();
  // Without any rows each event would fail as unlisted; this gives the real cause once.
  ASSERT_FALSE(contract.fields.empty()) << "no field table in " << OMBREL_JSON_CONTRACT;

  CliSandbox sandbox;
  const fs::path outputs = sandbox.Root() / "out";
  fs::create_directories(outputs);
  const fs::path converted = sandbox.AddSource(fixtures::kH264Aac, "converted.mp4");
  const fs::path skipped = sandbox.AddSource(fixtures::kH264Aac, "skipped.mp4");
  const fs::path failed = sandbox.AddSource(fixtures::kTextFile);
  const std::vector<std::string> options = {"--json", "--preset", "3", "--output-folder",
                                            outputs.string()};
  std::vector<std::string> first = options;
  first.push_back(skipped.string());
  // This first run puts the output of skipped.mp4 in place, so that the second run, with the same
  // preset and folder and --skip-existing, has something to skip.
  ASSERT_EQ(sandbox.Run(first).exitCode, 0);
  std::vector<std::string> arguments = options;
  // Three sources for three results: one converts, one is skipped, and the text file fails. The
  // debug level goes with the "log" event expected below.
  arguments.insert(arguments.end(), {"--skip-existing", "--log-level", "debug", converted.string(),
                                     skipped.string(), failed.string()});
  const ProcessOutput run = sandbox.Run(arguments);
  EXPECT_EQ(run.exitCode, kFailedExit) << run.errors;

  std::set<std::string> seenEvents;
  std::set<std::string> seenResults;
  CheckEvents(contract, run, seenEvents, seenResults);
  for (const char* event :
       {"start (run)", "start (file)", "progress", "log", "result", "summary"}) {
    EXPECT_TRUE(seenEvents.contains(event)) << event << " not written:\n" << run.out;
  }
  EXPECT_EQ(seenResults, (std::set<std::string>{"converted", "failed", "skipped"}));
  // The page must also explain results this run does not produce, such as "incomplete" and
  // "stopped", so these are looked up in its tables and not in the events.
  const std::vector<std::string> explained = {"converted",
                                              "incomplete",
                                              "failed",
                                              "stopped",
                                              "skipped",
                                              "0",
                                              std::to_string(kFailedExit),
                                              "2",
                                              std::to_string(kStoppedExit)};
  for (const std::string& value : explained) {
    EXPECT_TRUE(contract.listedValues.contains(value)) << "the page does not explain " << value;
  }
}

TEST(CliJsonContractTest, AWatchWritesTheFieldsThePageLists) {
  const Contract contract = ReadContract();
  CliSandbox sandbox;
  const fs::path watched = sandbox.Root() / "in";
  fs::create_directories(watched);
  // The watched folder is also the output folder, so the converted file lands beside its source
  // while the watch is still running.
  const auto watch = sandbox.Start({"--json", "--preset", "3", "--watch", watched.string(),
                                    "--settle", "0.2", "--output-folder", watched.string()});
  // The clip is copied in only after the program says it is watching, so it arrives during the
  // watch and is not there from the start.
  ASSERT_TRUE(WaitForEvent(
      *watch, [](const JsonObject& event) { return TextOf(event, "event") == "watching"; }));
  fs::copy_file(sandbox.AddSource(fixtures::kH264Aac), watched / "clip.mp4");
  ASSERT_TRUE(WaitForEvent(*watch, EventOf("result", watched / "clip.mp4")));
  // The signal is sent once the clip's result has been read, so the conversion is over by then,
  // and ending a watch this way is expected to give status 0.
  watch->Signal(SIGTERM);
  // The time limit turns a watch that ignores the signal into a failure instead of a test that
  // hangs.
  const std::optional<ProcessOutput> run = watch->FinishWithin(std::chrono::seconds(60));
  ASSERT_TRUE(run.has_value()) << "the watch did not end";
  EXPECT_EQ(run->exitCode, 0) << run->errors;

  std::set<std::string> seenEvents;
  std::set<std::string> seenResults;
  CheckEvents(contract, *run, seenEvents, seenResults);
  for (const char* event : {"start (run)", "watching", "start (file)", "result", "summary"}) {
    EXPECT_TRUE(seenEvents.contains(event)) << event << " not written:\n" << run->out;
  }
  EXPECT_EQ(seenResults, std::set<std::string>{"converted"});
}

// --info: a file with tracks of every field, and one that cannot be read.
TEST(CliJsonContractTest, InfoWritesTheFieldsThePageLists) {
  // This is a plain TEST without the BoundLibrariesTest fixture, so the libraries are bound here,
  // before WriteTrackRichClip makes the clip inside the test's own process.
  BindSystemLibraries();
  const Contract contract = ReadContract();
  CliSandbox sandbox;
  const fs::path film = sandbox.SourceFolder() / "film.mkv";
  WriteTrackRichClip(film);
  const fs::path cover = sandbox.AddSource(fixtures::kMp3WithCover);
  const fs::path unreadable = sandbox.AddSource(fixtures::kTextFile);
  const ProcessOutput run =
      sandbox.Run({"--info", "--json", film.string(), cover.string(), unreadable.string()});
  EXPECT_EQ(run.exitCode, kFailedExit) << run.errors;

  std::set<std::string> seenEvents;
  std::set<std::string> seenResults;
  CheckEvents(contract, run, seenEvents, seenResults);
  // An exact set: --info writes neither "result" nor "summary" events.
  EXPECT_EQ(seenEvents, (std::set<std::string>{"start (run)", "info"})) << run.out;
  // The set above does not count repeats, so this checks that each of the three files got its line
  // after the run's start: 1 + 3 = 4.
  EXPECT_EQ(run.OutLines().size(), 4u) << run.out;
}

}  // namespace
}  // namespace ombrel::testing
