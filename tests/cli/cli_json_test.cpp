// ombrel-convert --json: every line of standard output is one JSON object
// whose strings carry the file names exactly, whatever they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_check.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

using Kind = JsonField::Kind;

const JsonField& FieldOf(const JsonObject& object, const std::string& name) {
  static const JsonField kMissing{Kind::kNested};
  const auto field = object.find(name);
  return field == object.end() ? kMissing : field->second;
}

// The placeholder names the field, such as "<no text output>", so a failed comparison shows which
// one was missing or of another kind.
std::string TextOf(const JsonObject& object, const std::string& name) {
  const JsonField& field = FieldOf(object, name);
  return field.kind == Kind::kString ? field.text : "<no text " + name + ">";
}

TEST(CliJsonTest, EveryLineIsOneJsonObjectThatNamesItsFileExactly) {
  CliSandbox sandbox;
  // A quote, a backslash, a tab, a letter beyond ASCII; and a byte that is
  // no UTF-8 at all.
  const fs::path awkward = sandbox.AddSource(fixtures::kH264Aac, "clip \"q\" \\ \t\xc3\xbc.mp4");
  const fs::path notUtf8 = sandbox.AddSource(fixtures::kMpeg4Mp3, "raw\xff.avi");
  const fs::path text = sandbox.AddSource(fixtures::kTextFile);
  const ProcessOutput result =
      sandbox.Run({"--json", "--preset", "3", awkward.string(), text.string(), notUtf8.string()});
  // One refused file is enough for exit code 1, though the other two are converted.
  EXPECT_EQ(result.exitCode, 1) << result.errors;

  std::vector<JsonObject> events;
  for (const std::string& line : result.OutLines()) {
    std::optional<JsonObject> object = ParseJsonObject(line);
    ASSERT_TRUE(object.has_value()) << line;
    ASSERT_EQ(FieldOf(*object, "event").kind, Kind::kString) << line;
    events.push_back(std::move(*object));
  }
  // Seven is the least: the run's start, the refused file's result, a start and a result for each
  // of the two converted files, and the summary. Progress events come on top.
  ASSERT_GE(events.size(), 7u) << result.out;

  // The run's start first, then the refused file, as it is added; the
  // summary last.
  EXPECT_EQ(TextOf(events[0], "event"), "start");
  EXPECT_EQ(FieldOf(events[0], "version").number, 4);
  EXPECT_EQ(FieldOf(events[0], "file").kind, Kind::kNested) << "the run's start names no file";
  EXPECT_EQ(TextOf(events[1], "event"), "result");
  EXPECT_EQ(TextOf(events[1], "file"), text.string());
  EXPECT_EQ(TextOf(events[1], "result"), "failed");
  EXPECT_EQ(FieldOf(events[1], "output").kind, Kind::kNull);
  EXPECT_EQ(TextOf(events.back(), "event"), "summary");
  EXPECT_EQ(FieldOf(events.back(), "converted").number, 2);
  EXPECT_EQ(FieldOf(events.back(), "failed").number, 1);

  int starts = 0;
  double lastPercent = 0.0;
  int progressEvents = 0;
  for (const JsonObject& event : events) {
    const std::string kind = TextOf(event, "event");
    const bool ofAwkward = TextOf(event, "file") == awkward.string();
    // The run's own start has no "file" and is not counted, which is why two starts are expected
    // below.
    if (kind == "start" && event.contains("file")) {
      ++starts;
      if (ofAwkward) {
        EXPECT_EQ(TextOf(event, "output"),
                  (sandbox.SourceFolder() / "clip \"q\" \\ \t\xc3\xbc_(new).mp4").string());
      }
    } else if (kind == "progress" && ofAwkward) {
      ++progressEvents;
      const JsonField& percent = FieldOf(event, "percent");
      ASSERT_EQ(percent.kind, Kind::kNumber);
      // Only one file's progress is followed, as another file's percentages would break the rising
      // order.
      EXPECT_GE(percent.number, lastPercent);
      EXPECT_LE(percent.number, 100.0);
      lastPercent = percent.number;
    } else if (kind == "result" && TextOf(event, "result") == "converted") {
      // Only the awkward file must exist under its reported name; for the other the condition
      // holds anyway.
      EXPECT_TRUE(fs::exists(TextOf(event, "output")) || !ofAwkward);
      EXPECT_EQ(FieldOf(event, "size").kind, Kind::kNumber);
    }
  }
  EXPECT_EQ(starts, 2);
  EXPECT_GE(progressEvents, 1);
  // Progress must come near the end, not merely begin.
  EXPECT_GT(lastPercent, 90.0);
}

TEST(CliJsonCheckTest, RefusesWhatIsNoSingleObject) {
  const struct {
    const char* line;
    bool valid;
  } cases[] = {
      {R"({"a":"x\"y\\z\t\u00fc\ud83d\ude00","b":-1.5e3,"c":[1,{"d":null}],"e":true})", true},
      {R"( {} )", true},
      {R"({"a":1}{"b":2})", false},
      {R"({"a":"tab	raw"})", false},
      {R"({"a":01})", false},
      {R"({"a":"\x"})", false},
      {R"({"a":"\ud83d"})", false},
      {R"({"a":1,})", false},
      {R"({"a":1,"a":2})", false},
      {"{\"a\":\"\xff\"}", false},
      {"", false},
  };
  for (const auto& check : cases) {
    EXPECT_EQ(ParseJsonObject(check.line).has_value(), check.valid) << check.line;
  }
  EXPECT_EQ(TextOf(*ParseJsonObject(cases[0].line), "a"), "x\"y\\z\t\xc3\xbc\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace ombrel::testing
