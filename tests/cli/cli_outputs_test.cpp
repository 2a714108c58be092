// What ombrel-convert leaves under an output's name is complete, whatever
// becomes of the run: killed runs leave only a hidden partial file, which
// the next run in that folder removes; stop signals in quick succession
// (as `timeout` sends them) still end with a finished output; two runs on
// one source never take one name; a stopped run never replaces a file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/video_analysis.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kDeadline{300};

std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::path& file : CliSandbox::FilesIn(folder)) names.push_back(file.filename());
  return names;
}

double DurationOf(const fs::path& file) {
  return SummariseMedia(file).durationSeconds.value_or(-1.0);
}

// A result names an output that is there, whole: the size it reports, and
// pictures to decode.
void ExpectReportedOutput(const JsonObject& result) {
  const fs::path output = TextOf(result, "output");
  SCOPED_TRACE(output.string());
  ASSERT_FALSE(output.empty());
  ASSERT_TRUE(fs::is_regular_file(output));
  EXPECT_EQ(result.at("size").number, static_cast<double>(fs::file_size(output)));
  EXPECT_GT(DecodeVideo(output).FrameCount(), 0);
}

class CliOutputsTest : public BoundLibrariesTest {
 protected:
  void SetUp() override {
    BoundLibrariesTest::SetUp();
    fs::create_directories(outputs);
  }

  std::unique_ptr<ConvertProcess> StartSlowRun(const fs::path& file,
                                               const std::vector<std::string>& options = {}) const {
    std::vector<std::string> arguments = {
        "--json", "--log-level",     "debug",         "--preset",
        "10",     "--frame-size",    "720x576",       "--video-bitrate",
        "8000",   "--output-folder", outputs.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(file.string());
    return sandbox.Start(arguments);
  }

  // Waits until the worker converting file reports progress, and tells it.
  static void WaitUntilConverting(ConvertProcess& process, const fs::path& file, pid_t& worker) {
    worker = WorkerPid(process, file);
    ASSERT_GT(worker, 0) << "no line told the worker's process";
    ASSERT_TRUE(WaitForEvent(process, WrittenProgressOf(file)).has_value());
  }

  CliSandbox sandbox;
  fs::path outputs = sandbox.Root() / "outputs";
};

TEST_F(CliOutputsTest, AKilledRunLeavesNoFileUnderAFinalNameAndTheNextRunClearsItsPartial) {
  const fs::path longClip = sandbox.AddLongClip("long.avi");
  const auto process = StartSlowRun(longClip);
  pid_t worker = -1;
  ASSERT_NO_FATAL_FAILURE(WaitUntilConverting(*process, longClip, worker));
  ::kill(worker, SIGKILL);
  process->Signal(SIGKILL);
  ASSERT_TRUE(process->FinishWithin(kDeadline).has_value());

  const std::vector<fs::path> left = CliSandbox::FilesIn(outputs);
  ASSERT_EQ(left.size(), 1u) << "left: " << ::testing::PrintToString(NamesIn(outputs));
  EXPECT_TRUE(left[0].filename().string().starts_with(".long_(new).mp4.partial-")) << left[0];

  // The next run beside it, a while later, finds its writer gone.
  fs::last_write_time(left[0], fs::file_time_type::clock::now() - 10s);
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const ProcessOutput rerun =
      sandbox.Run({"--preset", "3", "--output-folder", outputs.string(), clip.string()});
  EXPECT_EQ(rerun.exitCode, 0) << rerun.errors;
  EXPECT_EQ(NamesIn(outputs), std::vector<std::string>{"clip_(new).mp4"});
}

// `timeout` signals the program and then its process group: the program
// and its worker each get the stop more than once, within a moment.
TEST_F(CliOutputsTest, StopSignalsInQuickSuccessionStillFinishTheOutput) {
  const fs::path longClip = sandbox.AddLongClip("long.avi");
  const auto process = StartSlowRun(longClip);
  pid_t worker = -1;
  ASSERT_NO_FATAL_FAILURE(WaitUntilConverting(*process, longClip, worker));
  process->Signal(SIGTERM);
  std::this_thread::sleep_for(20ms);
  process->Signal(SIGTERM);
  ::kill(worker, SIGTERM);

  const std::optional<ProcessOutput> run = process->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "ombrel-convert did not end";
  EXPECT_EQ(run->exitCode, kStoppedExit) << run->errors;
  JsonRun report = ReadJsonRun(*run);
  const JsonObject& result = report.results[longClip.string()];
  EXPECT_EQ(TextOf(result, "result"), "stopped") << run->out;
  ExpectReportedOutput(result);
  // The stopped output, and the note that tells it was stopped.
  EXPECT_EQ(NamesIn(outputs),
            (std::vector<std::string>{".long_(new).mp4.stopped", "long_(new).mp4"}));
  EXPECT_TRUE(report.summary.has_value());
}

// Both runs plan the same free name; the one that finishes second takes the
// next one, and each reports the file it made.
TEST_F(CliOutputsTest, TwoRunsAtOnceOnOneSourceWriteTwoCompleteOutputs) {
  const fs::path source = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const double sourceSeconds = DurationOf(source);
  for (const int trial : {1, 2}) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path folder = outputs / std::to_string(trial);
    fs::create_directories(folder);
    std::vector<std::unique_ptr<ConvertProcess>> runs;
    for (const char* preset : {"0", "10"}) {
      runs.push_back(sandbox.Start(
          {"--json", "--preset", preset, "--output-folder", folder.string(), source.string()}));
    }
    std::vector<std::string> reported;
    for (const std::unique_ptr<ConvertProcess>& run : runs) {
      const std::optional<ProcessOutput> output = run->FinishWithin(kDeadline);
      ASSERT_TRUE(output.has_value()) << "ombrel-convert did not end";
      EXPECT_EQ(output->exitCode, 0) << output->errors;
      JsonRun report = ReadJsonRun(*output);
      const JsonObject& result = report.results[source.string()];
      EXPECT_EQ(TextOf(result, "result"), "converted") << output->out;
      ExpectReportedOutput(result);
      EXPECT_NEAR(DurationOf(TextOf(result, "output")), sourceSeconds, 0.2);
      reported.push_back(fs::path(TextOf(result, "output")).filename());
    }
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(NamesIn(folder), reported);
    EXPECT_EQ(reported.size(), 2u);
    if (reported.size() == 2) EXPECT_NE(reported[0], reported[1]);
  }
}

TEST_F(CliOutputsTest, AStoppedOverwriteKeepsTheOldFileByteForByte) {
  const fs::path longClip = sandbox.AddLongClip("long.avi");
  const fs::path old = outputs / "long_(new).mp4";
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), old);
  const std::string oldBytes = ReadBytes(old);
  const auto process = StartSlowRun(longClip, {"--overwrite"});
  ASSERT_TRUE(WaitForEvent(*process, WrittenProgressOf(longClip)).has_value());
  process->Signal(SIGINT);

  const std::optional<ProcessOutput> run = process->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "ombrel-convert did not end";
  EXPECT_EQ(run->exitCode, kStoppedExit) << run->errors;
  EXPECT_EQ(ReadBytes(old), oldBytes);
  JsonRun report = ReadJsonRun(*run);
  const JsonObject& result = report.results[longClip.string()];
  EXPECT_EQ(TextOf(result, "result"), "stopped");
  EXPECT_EQ(TextOf(result, "output"), (outputs / "long_(new_1).mp4").string());
  ExpectReportedOutput(result);
  EXPECT_EQ(NamesIn(outputs), (std::vector<std::string>{".long_(new_1).mp4.stopped",
                                                        "long_(new).mp4", "long_(new_1).mp4"}));
}

}  // namespace
}  // namespace ombrel::testing
