// A watch ended by SIGTERM while it converts: the conversion stops as Stop
// stops it, the output it leaves has the note of a stop beside it, the watch
// exits with 130, and the next watch takes the stopped source again (a
// stopped source is not done) and replaces the stopped output. A second watch of the same
// folder with the same settings is refused while the first runs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kDeadline{60};

class CliWatchStopTest : public BoundLibrariesTest {
 protected:
  void SetUp() override {
    fs::create_directories(watched);
    fs::create_directories(outputs);
    WriteLongClip(longClip);
  }

  // Upscaling to a large picture at a high rate keeps the encoder busy;
  // without, the clip converts in a few seconds. Either way it goes to the
  // same output and the same state file (the preset and the folders decide).
  std::unique_ptr<ConvertProcess> StartWatch(bool slow = true) const {
    std::vector<std::string> arguments = {
        "--json", "--watch",         watched.string(), "--settle",    "0.2",  "--preset",
        "10",     "--output-folder", outputs.string(), "--log-level", "error"};
    if (slow)
      arguments.insert(arguments.end(), {"--frame-size", "720x576", "--video-bitrate", "8000"});
    return sandbox.Start(arguments);
  }

  // The state file's lines, from the watch's "watching" event.
  static std::string StateOf(const JsonObject& watching) {
    std::ifstream file(TextOf(watching, "state"));
    return {std::istreambuf_iterator<char>(file), {}};
  }

  CliSandbox sandbox;
  fs::path watched = sandbox.Root() / "in";
  fs::path outputs = sandbox.Root() / "out";
  fs::path longClip = watched / "long.avi";
};

TEST_F(CliWatchStopTest, AStopEndsTheConversionAndTheNextWatchTakesTheSourceAgain) {
  const auto watch = StartWatch();
  const std::optional<JsonObject> watching = WaitForEvent(
      *watch, [](const JsonObject& event) { return TextOf(event, "event") == "watching"; });
  ASSERT_TRUE(watching.has_value());
  ASSERT_TRUE(WaitForEvent(*watch, WrittenProgressOf(longClip))) << "no progress";

  const ProcessOutput second = sandbox.Run(
      {"--watch", watched.string(), "--preset", "10", "--output-folder", outputs.string()});
  EXPECT_EQ(second.exitCode, kFailedExit);
  EXPECT_NE(second.errors.find("watched already"), std::string::npos) << second.errors;

  watch->Signal(SIGTERM);
  const std::optional<ProcessOutput> stopped = watch->FinishWithin(kDeadline);
  ASSERT_TRUE(stopped.has_value()) << "the watch did not end";
  EXPECT_EQ(stopped->exitCode, kStoppedExit) << stopped->errors;
  const JsonRun run = ReadJsonRun(*stopped);
  ASSERT_EQ(run.results.count(longClip.string()), 1u) << stopped->out;
  EXPECT_EQ(TextOf(run.results.at(longClip.string()), "result"), "stopped");
  EXPECT_NE(StateOf(*watching).find(R"("result":"stopped")"), std::string::npos);

  // The stopped output is kept, marked as one a stop left.
  const fs::path output = outputs / "long_(new).mp4";
  EXPECT_TRUE(fs::is_regular_file(output));
  EXPECT_TRUE(fs::exists(outputs / ".long_(new).mp4.stopped")) << "the stop left no note";

  // The stopped source is not done: the next watch converts it again, and
  // the whole output replaces the stopped one.
  const auto again = StartWatch(false);
  const std::optional<JsonObject> result =
      WaitForEvent(*again, EventOf("result", longClip), kDeadline);
  ASSERT_TRUE(result.has_value()) << "not taken again";
  EXPECT_EQ(TextOf(*result, "result"), "converted") << TextOf(*result, "message");
  EXPECT_EQ(TextOf(*result, "output"), output.string());
  again->Signal(SIGTERM);
  const std::optional<ProcessOutput> ended = again->FinishWithin(kDeadline);
  ASSERT_TRUE(ended.has_value()) << "the second watch did not end";
  EXPECT_EQ(ended->exitCode, 0) << ended->errors;
  EXPECT_EQ(CliSandbox::FilesIn(outputs), std::vector<fs::path>{output});
  EXPECT_NEAR(SummariseMedia(output).durationSeconds.value_or(0), kLongClipSeconds, 1.0);
}

TEST_F(CliWatchStopTest, AWatchOfAFolderThatGoesEndsWithAFailure) {
  const fs::path gone = sandbox.Root() / "going";
  fs::create_directories(gone);
  const auto watch = sandbox.Start({"--json", "--watch", gone.string(), "--preset", "10"});
  ASSERT_TRUE(WaitForEvent(
      *watch, [](const JsonObject& event) { return TextOf(event, "event") == "watching"; }));
  fs::remove(gone);
  const std::optional<ProcessOutput> ended = watch->FinishWithin(kDeadline);
  ASSERT_TRUE(ended.has_value()) << "the watch went on";
  EXPECT_EQ(ended->exitCode, kFailedExit) << ended->out;
}

}  // namespace
}  // namespace ombrel::testing
