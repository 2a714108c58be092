// How a watched file's conversion begins and ends when something outside
// gets in the way: a writer that pauses for longer than the settle time
// still holds the file, so the file is taken once, when it closes it; a
// conversion process killed from outside (SIGKILL, the out-of-memory
// killer's signal) is tried once more, and no more; a watch whose output
// folder goes, or whose state cannot be written, ends as a failure that its
// summary and exit status tell.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far longer than any step takes on a busy machine: only a hang reaches it.
constexpr std::chrono::seconds kDeadline{90};

std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

EventMatch AnyEventOf(const fs::path& file) {
  return [file](const JsonObject& event) { return TextOf(event, "file") == file.string(); };
}

// The process id of the next worker that converts file, from the line
// "--log-level debug" tells it in; -1 when none comes in time.
pid_t NextWorkerPid(ConvertProcess& watch, const fs::path& file) {
  constexpr std::string_view kPidMessage = "converting in process ";
  const std::optional<JsonObject> line = WaitForEvent(
      watch,
      [&](const JsonObject& event) {
        return EventOf("log", file)(event) && TextOf(event, "message").starts_with(kPidMessage);
      },
      kDeadline);
  if (!line) return -1;
  return static_cast<pid_t>(std::stol(TextOf(*line, "message").substr(kPidMessage.size())));
}

class CliWatchEndsTest : public BoundLibrariesTest {
 protected:
  void SetUp() override {
    fs::create_directories(watched);
    fs::create_directories(outputs);
  }

  // A watch with a short settle time, once it watches.
  std::unique_ptr<ConvertProcess> StartWatch(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {
        "--json",   "--watch", watched.string(),  "--settle",      "1",
        "--preset", "10",      "--output-folder", outputs.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::unique_ptr<ConvertProcess> watch = sandbox.Start(arguments);
    const std::optional<JsonObject> watching = WaitForEvent(
        *watch, [](const JsonObject& event) { return TextOf(event, "event") == "watching"; },
        kDeadline);
    if (watching) state = TextOf(*watching, "state");
    EXPECT_TRUE(watching.has_value()) << "the watch did not begin";
    return watch;
  }

  // The watch ends by itself as a failure that names reason.
  static void ExpectFailedEnd(ConvertProcess& watch, const std::string& reason) {
    const std::optional<ProcessOutput> ended = watch.FinishWithin(kDeadline);
    ASSERT_TRUE(ended.has_value()) << "the watch went on";
    EXPECT_EQ(ended->exitCode, kFailedExit) << ended->errors;
    const JsonRun run = ReadJsonRun(*ended);
    ASSERT_TRUE(run.summary.has_value()) << ended->out;
    EXPECT_FALSE(run.summary->at("interrupted").boolean) << ended->out;
    EXPECT_TRUE(Contains(TextOf(*run.summary, "failure"), reason)) << ended->out;
  }

  CliSandbox sandbox;
  fs::path watched = sandbox.Root() / "in";
  fs::path outputs = sandbox.Root() / "out";
  fs::path state;
};

TEST_F(CliWatchEndsTest, AFileItsWriterHoldsOpenIsTakenOnceWhenItIsClosed) {
  const auto watch = StartWatch();
  const fs::path growing = watched / "growing.avi";
  const std::string bytes = ReadBytes(fixtures::FixturePath(fixtures::kMpeg4Mp3));
  {
    // Three pieces, each pause longer than the settle time, the file open
    // throughout as a download keeps it.
    std::ofstream writer(growing, std::ios::binary);
    const std::size_t piece = bytes.size() / 3 + 1;
    for (std::size_t start = 0; start < bytes.size(); start += piece) {
      if (start > 0) std::this_thread::sleep_for(2500ms);
      writer.write(bytes.data() + start,
                   static_cast<std::streamsize>(std::min(piece, bytes.size() - start)));
      writer.flush();
    }
  }
  const std::optional<JsonObject> result =
      WaitForEvent(*watch, EventOf("result", growing), kDeadline);
  ASSERT_TRUE(result.has_value()) << "not taken once closed";
  EXPECT_EQ(TextOf(*result, "result"), "converted") << TextOf(*result, "message");
  // A settle time and more for a second conversion to show itself.
  EXPECT_FALSE(WaitForEvent(*watch, AnyEventOf(growing), 3s)) << "taken again";
  watch->Signal(SIGTERM);
  const std::optional<ProcessOutput> ended = watch->FinishWithin(kDeadline);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->exitCode, 0) << ended->errors;
  EXPECT_EQ(CliSandbox::FilesIn(outputs), std::vector<fs::path>{outputs / "growing_(new).mp4"});
  EXPECT_NEAR(SummariseMedia(outputs / "growing_(new).mp4").durationSeconds.value_or(0),
              SummariseMedia(growing).durationSeconds.value_or(-1), 0.2);
}

TEST_F(CliWatchEndsTest, AConversionProcessKilledFromOutsideIsTriedOnceMore) {
  // Upscaled, the long clip keeps its worker busy until it is killed.
  const fs::path clip = sandbox.Root() / "long.avi";
  WriteLongClip(clip);
  const auto watch = StartWatch({"--log-level", "debug", "--frame-size", "720x576"});
  fs::rename(clip, watched / "long.avi");
  const fs::path source = watched / "long.avi";
  for (const bool triedAgain : {true, false}) {
    SCOPED_TRACE(triedAgain ? "first kill" : "second kill");
    const pid_t worker = NextWorkerPid(*watch, source);
    ASSERT_GT(worker, 0) << "no worker";
    ::kill(worker, SIGKILL);
    const std::optional<JsonObject> result =
        WaitForEvent(*watch, EventOf("result", source), kDeadline);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(TextOf(*result, "result"), "failed");
    const std::string message = TextOf(*result, "message");
    EXPECT_TRUE(Contains(message, "signal 9 (SIGKILL)")) << message;
    EXPECT_EQ(Contains(message, "the watch converts it once more"), triedAgain) << message;
  }
  EXPECT_FALSE(WaitForEvent(*watch, EventOf("start", source), 3s)) << "tried a third time";
  watch->Signal(SIGTERM);
  ASSERT_TRUE(watch->FinishWithin(kDeadline).has_value());
  // The first end waits for its one more try in the state; the second is
  // final, there and for a watch started again.
  const std::vector<std::string> lines = SplitLines(ReadBytes(state));
  ASSERT_EQ(lines.size(), 2u) << ReadBytes(state);
  EXPECT_TRUE(Contains(lines[0], R"("result":"failed")") && Contains(lines[0], R"("retry":true)"))
      << lines[0];
  EXPECT_FALSE(Contains(lines[1], "retry")) << lines[1];
  const auto again = StartWatch({"--log-level", "debug", "--frame-size", "720x576"});
  EXPECT_FALSE(WaitForEvent(*again, AnyEventOf(source), 3s)) << "a final failure taken again";
}

TEST_F(CliWatchEndsTest, AWatchWhoseOutputFolderGoesEndsAsAFailureAndKeepsTheFileForLater) {
  const auto watch = StartWatch();
  fs::remove(outputs);
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), watched / "clip.mp4");
  ASSERT_NO_FATAL_FAILURE(
      ExpectFailedEnd(*watch, "the output folder is gone: " + outputs.string()));
  EXPECT_EQ(ReadBytes(state), "") << "the file is recorded, and a later watch would leave it";

  // A conversion process whose output folder went since its parent
  // planned the file says so in its result.
  const fs::path clip = watched / "clip.mp4";
  const ProcessOutput worker =
      sandbox.Run({"--worker", "--preset", "10", "--output-folder", outputs.string(),
                   "--worker-input-path", clip.string(), "--worker-output",
                   (outputs / "clip_(new).mp4").string(), "--", clip.string()});
  EXPECT_EQ(worker.exitCode, kFailedExit) << worker.errors;
  const JsonRun run = ReadJsonRun(worker);
  ASSERT_EQ(run.results.count(clip.string()), 1u) << worker.out << worker.errors;
  EXPECT_EQ(TextOf(run.results.at(clip.string()), "result"), "failed");
  EXPECT_TRUE(Contains(TextOf(run.results.at(clip.string()), "message"),
                       "the output folder does not exist: " + outputs.string()))
      << worker.out;
}

TEST_F(CliWatchEndsTest, AStateThatCannotBeWrittenEndsTheWatchAsAFailure) {
  // A file size limit fails the state file's first line as a full disk
  // would; the watch and its conversions inherit it.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit tight = before;
  tight.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const auto watch = StartWatch();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  // Refused without a conversion: only the state is written.
  fs::copy_file(fixtures::FixturePath(fixtures::kTextFile), watched / "notes.mp4");
  ASSERT_NO_FATAL_FAILURE(ExpectFailedEnd(
      *watch, "the watch's state file cannot be written: " + state.string() + ": File too large"));
  // No part of the line is left for the next watch's first line to join.
  EXPECT_EQ(ReadBytes(state), "");
}

}  // namespace
}  // namespace ombrel::testing
