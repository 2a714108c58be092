// ombrel-convert given local names that the media libraries would read as
// protocols ("file:...", "pipe:..."): each input is read, and each output
// written, as the local file it names, and the result names the file that
// was written.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kDeadline{120};

struct NameCase {
  const char* what;
  const char* input;                 // in the program's folder
  bool inputIsAFile;                 // a local file has the input's very name
  std::vector<std::string> options;  // before the input
  const char* output;                // where the output must be, from the program's folder
  const char* wrongOutput;           // where the protocol's reading would write; none
};

const NameCase kNameCases[] = {
    {"an input whose name starts with file:",
     "file:y.mp4",
     true,
     {},
     "file:y_(new).mp4",
     "y_(new).mp4"},
    {"an input named like standard input", "pipe:0.mp4", true, {}, "pipe:0_(new).mp4", nullptr},
    // Read as a protocol, the output would go to standard output, among the
    // JSON lines.
    {"an input named like standard output", "pipe:1.mp4", true, {}, "pipe:1_(new).mp4", nullptr},
    {"an output folder named like standard output",
     "clip.mp4",
     true,
     {"--output-folder", "pipe:1"},
     "pipe:1/clip_(new).mp4",
     nullptr},
    {"an output folder whose name starts with file:",
     "clip.mp4",
     true,
     {"--output-folder", "file:out"},
     "file:out/clip_(new).mp4",
     "out/clip_(new).mp4"},
    // No local file has this name: it is the file protocol's, and the output
    // is named after the file it opened.
    {"a file: name of a file that is there", "file:clip.mp4", false, {}, "clip_(new).mp4", nullptr},
};

class CliLocalNamesTest : public BoundLibrariesTest {};

TEST_F(CliLocalNamesTest, ANameThatIsALocalFileIsThatFile) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.what);
    CliSandbox sandbox;
    const fs::path root = sandbox.Root();
    // The inputs have pictures; "y.mp4", which "file:y.mp4" would open, has
    // none.
    fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), root / "clip.mp4");
    if (c.inputIsAFile) {
      fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), root / c.input,
                    fs::copy_options::skip_existing);
    }
    fs::copy_file(fixtures::FixturePath(fixtures::kMonoWav), root / "y.mp4");
    for (const char* folder : {"pipe:1", "file:out", "out"}) fs::create_directory(root / folder);

    std::vector<std::string> arguments = {"--json", "--preset", "10"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(c.input);
    const std::optional<ProcessOutput> result = sandbox.Start(arguments)->FinishWithin(kDeadline);
    ASSERT_TRUE(result.has_value()) << "ombrel-convert did not end";
    EXPECT_EQ(result->exitCode, 0) << result->out << result->errors;

    std::string reported;
    for (const std::string& line : result->OutLines()) {
      const std::optional<JsonObject> event = ParseJsonObject(line);
      ASSERT_TRUE(event.has_value()) << "not JSON: " << line.substr(0, 80);
      if (TextOf(*event, "event") != "result") continue;
      EXPECT_EQ(TextOf(*event, "file"), c.input);
      EXPECT_EQ(TextOf(*event, "result"), "converted") << TextOf(*event, "message");
      reported = TextOf(*event, "output");
    }
    ASSERT_FALSE(reported.empty()) << result->out;
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(root / reported, root / c.output, error)) << reported;
    const MediaSummary made = SummariseMedia(root / c.output);
    EXPECT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_TRUE(made.durationSeconds.has_value());
    EXPECT_NEAR(*made.durationSeconds, fixtures::kDurationSeconds, 0.1);
    if (c.wrongOutput != nullptr) EXPECT_FALSE(fs::exists(root / c.wrongOutput));
  }
}

}  // namespace
}  // namespace ombrel::testing
