// ombrel-convert --skip-existing: a file whose plain output name is taken by
// a finished output is not converted again and is reported "skipped"; a
// hidden partial file of a writer still at work, an output under a
// numbered name, or an output a stop ended early, does not count. Two runs
// that start together on one file convert it once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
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

std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

class CliSkipExistingTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(outputs); }

  // The output --skip-existing looks for: the one a first run made.
  fs::path ConvertOnce(const fs::path& source) const {
    const ProcessOutput first = sandbox.Run(
        {"--json", "--preset", "3", "--output-folder", outputs.string(), source.string()});
    EXPECT_EQ(first.exitCode, 0) << first.errors;
    return TextOf(ReadJsonRun(first).results[source.string()], "output");
  }

  ProcessOutput RunSkipping(const std::vector<std::string>& files, bool json = true) const {
    std::vector<std::string> arguments = {"--skip-existing", "--preset", "3", "--output-folder",
                                          outputs.string()};
    if (json) arguments.push_back("--json");
    arguments.insert(arguments.end(), files.begin(), files.end());
    return sandbox.Run(arguments);
  }

  CliSandbox sandbox;
  fs::path outputs = sandbox.Root() / "out";
};

TEST_F(CliSkipExistingTest, SkipsFinishedOutputsOnlyAndExitsZero) {
  const fs::path done = sandbox.AddSource(fixtures::kH264Aac, "done.mp4");
  const fs::path writing = sandbox.AddSource(fixtures::kH264Aac, "writing.mp4");
  const fs::path renamed = sandbox.AddSource(fixtures::kH264Aac, "renamed.mp4");
  const fs::path doneOutput = ConvertOnce(done);
  ASSERT_TRUE(fs::is_regular_file(doneOutput));
  const std::string doneBytes = ReadBytes(doneOutput);
  const std::string suffix = doneOutput.extension().string();
  // Another writer's partial file of writing's output, and an output of
  // renamed under a numbered name only: both are converted.
  const fs::path partial = outputs / (".writing_(new)" + suffix + ".partial-Ab12Cd");
  std::ofstream(partial) << "half";
  fs::copy_file(doneOutput, outputs / ("renamed_(new_1)" + suffix));

  const ProcessOutput run = RunSkipping({done.string(), writing.string(), renamed.string()});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  JsonRun events = ReadJsonRun(run);
  const JsonObject& skipped = events.results[done.string()];
  EXPECT_EQ(TextOf(skipped, "result"), "skipped");
  EXPECT_EQ(TextOf(skipped, "output"), doneOutput.string());
  ASSERT_EQ(skipped.count("size"), 1u);
  EXPECT_EQ(skipped.at("size").number, static_cast<double>(doneBytes.size()));
  EXPECT_EQ(ReadBytes(doneOutput), doneBytes);
  EXPECT_EQ(TextOf(events.results[writing.string()], "output"),
            (outputs / ("writing_(new)" + suffix)).string());
  EXPECT_EQ(TextOf(events.results[renamed.string()], "output"),
            (outputs / ("renamed_(new)" + suffix)).string());
  for (const fs::path& converted : {writing, renamed}) {
    EXPECT_EQ(TextOf(events.results[converted.string()], "result"), "converted") << converted;
  }
  ASSERT_TRUE(events.summary.has_value());
  EXPECT_EQ(events.summary->at("converted").number, 2);
  EXPECT_EQ(events.summary->at("skipped").number, 1);
  EXPECT_FALSE(fs::exists(outputs / ("done_(new_1)" + suffix)));
}

TEST_F(CliSkipExistingTest, PlainLinesNameTheSkippedFilesAndCountThem) {
  const fs::path first = sandbox.AddSource(fixtures::kH264Aac, "first.mp4");
  const fs::path second = sandbox.AddSource(fixtures::kMpeg4Mp3, "second.avi");
  const fs::path firstOutput = ConvertOnce(first);
  const fs::path secondOutput = ConvertOnce(second);

  const ProcessOutput run = RunSkipping({first.string(), second.string()}, false);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> lines = run.OutLines();
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0],
            "skipped " + first.string() + " -> " + firstOutput.string() + " (output exists)");
  EXPECT_EQ(lines[1],
            "skipped " + second.string() + " -> " + secondOutput.string() + " (output exists)");
  EXPECT_EQ(lines[2], "0 converted, 0 failed, 0 stopped, 2 skipped");
  EXPECT_EQ(CliSandbox::FilesIn(outputs).size(), 2u);
}

class CliSkipStoppedOutputTest : public BoundLibrariesTest {
 protected:
  ProcessOutput RunSkipping() const {
    return sandbox.Run({"--json", "--skip-existing", "--preset", "10", "--output-folder",
                        outputs.string(), longClip.string()});
  }

  CliSandbox sandbox;
  fs::path outputs = sandbox.Root() / "out";
  fs::path longClip = sandbox.SourceFolder() / "long.avi";
  fs::path plainOutput = outputs / "long_(new).mp4";
};

// A scheduler that ends a job with SIGTERM and runs it again with
// --skip-existing gets the whole file, not the part the stop left.
TEST_F(CliSkipStoppedOutputTest, AnOutputAStopLeftIsConvertedAgainAndReplaced) {
  fs::create_directories(outputs);
  WriteLongClip(longClip);
  // Upscaling to a large picture at a high rate keeps the encoder busy.
  const auto stopped =
      sandbox.Start({"--json", "--preset", "10", "--frame-size", "720x576", "--video-bitrate",
                     "8000", "--output-folder", outputs.string(), longClip.string()});
  ASSERT_TRUE(WaitForEvent(*stopped, WrittenProgressOf(longClip))) << "no progress";
  stopped->Signal(SIGTERM);
  const std::optional<ProcessOutput> stop = stopped->FinishWithin(std::chrono::seconds(60));
  ASSERT_TRUE(stop.has_value()) << "the run did not stop";
  ASSERT_EQ(stop->exitCode, kStoppedExit) << stop->errors;
  ASSERT_TRUE(fs::is_regular_file(plainOutput));
  ASSERT_LT(SummariseMedia(plainOutput).durationSeconds.value_or(0), kLongClipSeconds - 1);

  const ProcessOutput again = RunSkipping();
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  const JsonObject result = ReadJsonRun(again).results[longClip.string()];
  EXPECT_EQ(TextOf(result, "result"), "converted") << again.out;
  EXPECT_EQ(TextOf(result, "output"), plainOutput.string());
  EXPECT_NEAR(SummariseMedia(plainOutput).durationSeconds.value_or(0), kLongClipSeconds, 1.0);
  // The whole output replaced the stopped one, and nothing else is left.
  EXPECT_EQ(CliSandbox::FilesIn(outputs), std::vector<fs::path>{plainOutput});

  const ProcessOutput third = RunSkipping();
  EXPECT_EQ(TextOf(ReadJsonRun(third).results[longClip.string()], "result"), "skipped")
      << third.out;
}

// A scheduler that starts one file twice (a job run again while the first
// still runs, two machines on one shared folder): one run converts it, the
// other skips it, and one output is made.
TEST_F(CliSkipStoppedOutputTest, TwoRunsStartedTogetherConvertTheFileOnce) {
  fs::create_directories(outputs);
  WriteLongClip(longClip);
  const std::vector<std::string> arguments = {
      "--json",          "--skip-existing", "--preset",       "10",
      "--output-folder", outputs.string(),  longClip.string()};
  const std::unique_ptr<ConvertProcess> runs[] = {sandbox.Start(arguments),
                                                  sandbox.Start(arguments)};
  std::vector<std::string> results;
  for (const std::unique_ptr<ConvertProcess>& run : runs) {
    const std::optional<ProcessOutput> ended = run->FinishWithin(std::chrono::seconds(120));
    ASSERT_TRUE(ended.has_value()) << "a run did not end";
    EXPECT_EQ(ended->exitCode, 0) << ended->errors;
    results.push_back(TextOf(ReadJsonRun(*ended).results[longClip.string()], "result"));
  }
  std::ranges::sort(results);
  EXPECT_EQ(results, (std::vector<std::string>{"converted", "skipped"}));
  EXPECT_EQ(CliSandbox::FilesIn(outputs), std::vector<fs::path>{plainOutput});
  EXPECT_NEAR(SummariseMedia(plainOutput).durationSeconds.value_or(0), kLongClipSeconds, 1.0);
}

}  // namespace
}  // namespace ombrel::testing
