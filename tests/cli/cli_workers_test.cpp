// ombrel-convert converts each file in a worker process of its own: a
// worker that aborts, is killed from outside, stops responding or loses its
// parent ends its own file only. The batch goes on, the summary comes, a
// stop reaches every worker at once, and what a worker reports reaches the
// user byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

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

// FinishWithin kills a child still running after this time and returns none, so a hung batch fails
// its test at the ASSERT on the run instead of blocking the suite.
constexpr std::chrono::seconds kDeadline{300};
constexpr char kAbortVariable[] = "OMBREL_WORKER_ABORT_FOR";
constexpr char kSilenceVariable[] = "OMBREL_WORKER_SILENCE_SECONDS";

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// "the conversion process ended unexpectedly: signal N", maybe with the
// signal's name after it.
bool EndedBySignal(const std::string& message, int signal) {
  // The number ends the expected text, so the match must be exact or go on with a space: for
  // signal 6, "signal 6" and "signal 6 (name)" pass, while "signal 64" does not.
  const std::string expected =
      "the conversion process ended unexpectedly: signal " + std::to_string(signal);
  return message == expected || message.starts_with(expected + " ");
}

// The ASSERTs leave only this helper, not the test that called it, so a caller goes on to its next
// check after a bad file. They also guard what follows: the duration is read only once it is known
// to be there. The trace names the file, since callers run this in loops.
void ExpectDecodedPictures(const fs::path& output) {
  SCOPED_TRACE(output.string());
  const MediaSummary made = SummariseMedia(output);
  ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
  ASSERT_TRUE(made.durationSeconds.has_value());
  EXPECT_GT(*made.durationSeconds, 0.0);
  EXPECT_GT(DecodeVideo(output).FrameCount(), 0);
}

class CliWorkersTest : public BoundLibrariesTest {
 protected:
  // The fixed frame size and bitrate come first, then the test's options, then the files. It
  // returns as soon as the program is started, so that a test can signal it or a worker midway.
  // Environment lines have to be added to the sandbox before this call, because a running process
  // does not see later ones.
  std::unique_ptr<ConvertProcess> StartSlowRun(const std::vector<std::string>& options,
                                               const std::vector<fs::path>& files) const {
    std::vector<std::string> arguments = {"--json",  "--preset",        "10",  "--frame-size",
                                          "720x576", "--video-bitrate", "8000"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (const fs::path& file : files) arguments.push_back(file.string());
    return sandbox.Start(arguments);
  }

  CliSandbox sandbox;
};

// The aborting file is second of four, so with two jobs there are still files to hand out after
// it. The same batch runs once with --json and once without, as the failure is worded in a result
// event in one case and in a line on standard error in the other.
TEST_F(CliWorkersTest, AWorkerThatAbortsFailsItsFileAndTheBatchGoesOn) {
  const std::vector<fs::path> good = {sandbox.AddSource(fixtures::kH264Aac, "one.mp4"),
                                      sandbox.AddSource(fixtures::kMpeg4Mp3, "two.avi"),
                                      sandbox.AddSource(fixtures::kMpeg2Ac3, "three.mpg")};
  const fs::path aborting = sandbox.AddSource(fixtures::kH264Aac, "aborts.mp4");
  sandbox.AddEnvironment(std::string(kAbortVariable) + "=aborts.mp4");
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json ? "--json" : "plain");
    // Each pass has its own output folder, so the second never meets the outputs of the first.
    const fs::path folder = sandbox.Root() / (json ? "out-json" : "out-plain");
    fs::create_directories(folder);
    std::vector<std::string> arguments = {"--preset",     "3", "--jobs", "2", "--output-folder",
                                          folder.string()};
    if (json) arguments.push_back("--json");
    for (const fs::path& file : {good[0], aborting, good[1], good[2]}) {
      arguments.push_back(file.string());
    }
    const std::optional<ProcessOutput> run = sandbox.Start(arguments)->FinishWithin(kDeadline);
    ASSERT_TRUE(run.has_value()) << "ombrel-convert did not end";
    // The abort has to stay in the worker: the program itself must exit normally, with the status
    // for a failed file, and not die from a signal.
    EXPECT_EQ(run->endSignal, 0);
    EXPECT_EQ(run->exitCode, kFailedExit) << run->out << run->errors;

    if (json) {
      JsonRun report = ReadJsonRun(*run);
      const JsonObject& failed = report.results[aborting.string()];
      EXPECT_EQ(TextOf(failed, "result"), "failed") << run->out;
      EXPECT_TRUE(EndedBySignal(TextOf(failed, "message"), SIGABRT)) << TextOf(failed, "message");
      EXPECT_TRUE(IsNull(failed, "output"));
      for (const fs::path& file : good) {
        EXPECT_EQ(TextOf(report.results[file.string()], "result"), "converted") << file;
      }
      ASSERT_TRUE(report.summary.has_value()) << run->out;
      EXPECT_EQ((*report.summary)["converted"].number, 3);
      EXPECT_EQ((*report.summary)["failed"].number, 1);
      EXPECT_FALSE((*report.summary)["interrupted"].boolean);
    } else {
      const std::vector<std::string> lines = run->OutLines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "3 converted, 1 failed, 0 stopped");
      const std::string failure = "failed " + aborting.string() + ": ";
      // Without this flag the loop would pass when no line on standard error names the file at
      // all.
      bool reported = false;
      for (const std::string& line : run->ErrorLines()) {
        if (!line.starts_with(failure)) continue;
        reported = true;
        // What follows the prefix "failed <path>: " is the bare message, the same text the JSON
        // result carries, so one check serves both forms.
        EXPECT_TRUE(EndedBySignal(line.substr(failure.size()), SIGABRT)) << line;
      }
      EXPECT_TRUE(reported) << run->errors;
    }
    for (const fs::path& file : good) {
      // The stem drops the source's extension: two.avi becomes two_(new).mp4 in this pass's
      // folder.
      const std::string output = (folder / file.stem()).string() + "_(new).mp4";
      if (!json) EXPECT_TRUE(Contains(run->out, "converted " + file.string() + " -> " + output));
      ExpectDecodedPictures(output);
    }
  }
}

TEST_F(CliWorkersTest, AWorkerKilledFromOutsideFailsItsFileAlone) {
  const fs::path longClip = sandbox.AddLongClip("long.avi");
  const fs::path first = sandbox.AddSource(fixtures::kH264Aac, "first.mp4");
  const fs::path second = sandbox.AddSource(fixtures::kMpeg4Mp3, "second.avi");
  const auto process =
      StartSlowRun({"--jobs", "2", "--log-level", "debug"}, {longClip, first, second});
  // The worker's process is told in a line of the log, which is why this run asks for --log-level
  // debug.
  const pid_t worker = WorkerPid(*process, longClip);
  ASSERT_GT(worker, 0) << "no line told the worker's process";
  // Waiting for written progress makes sure the signal hits a conversion that is under way, not a
  // worker still starting up.
  ASSERT_TRUE(WaitForEvent(*process, WrittenProgressOf(longClip)).has_value());
  ASSERT_EQ(::kill(worker, SIGKILL), 0) << errno;

  const std::optional<ProcessOutput> run = process->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "ombrel-convert did not end";
  EXPECT_EQ(run->exitCode, kFailedExit) << run->errors;
  // The lines already read while waiting belong to the finished output too, so the report covers
  // the run from its start.
  JsonRun report = ReadJsonRun(*run);
  const JsonObject& killed = report.results[longClip.string()];
  EXPECT_EQ(TextOf(killed, "result"), "failed");
  EXPECT_TRUE(EndedBySignal(TextOf(killed, "message"), SIGKILL)) << TextOf(killed, "message");
  for (const fs::path& file : {first, second}) {
    const JsonObject& result = report.results[file.string()];
    EXPECT_EQ(TextOf(result, "result"), "converted") << file;
    ExpectDecodedPictures(TextOf(result, "output"));
  }
  ASSERT_TRUE(report.summary.has_value()) << run->out;
  EXPECT_EQ((*report.summary)["converted"].number, 2);
  EXPECT_EQ((*report.summary)["failed"].number, 1);
}

TEST_F(CliWorkersTest, AStopReachesEveryWorkerAndKeepsTheirFinishedOutputs) {
  const std::vector<fs::path> running = {sandbox.AddLongClip("long1.avi"),
                                         sandbox.AddLongClip("long2.avi")};
  const fs::path waiting = sandbox.AddSource(fixtures::kH264Aac, "waiting.mp4");
  // Two jobs and two long clips leave no worker free for the third file, so it is still waiting
  // when the stop comes.
  const auto process = StartSlowRun({"--jobs", "2"}, {running[0], running[1], waiting});
  // Both workers must have written something before the signal, or a stopped file might have no
  // pictures to decode.
  for (const fs::path& file : running) {
    ASSERT_TRUE(WaitForEvent(*process, WrittenProgressOf(file)).has_value()) << file;
  }
  process->Signal(SIGINT);

  const std::optional<ProcessOutput> run = process->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "ombrel-convert did not end";
  EXPECT_EQ(run->exitCode, kStoppedExit) << run->errors;
  JsonRun report = ReadJsonRun(*run);
  for (const fs::path& file : running) {
    SCOPED_TRACE(file.string());
    const JsonObject& result = report.results[file.string()];
    EXPECT_EQ(TextOf(result, "result"), "stopped");
    const fs::path output = TextOf(result, "output");
    ExpectDecodedPictures(output);
    const std::optional<double> duration = SummariseMedia(output).durationSeconds;
    // The output has to be over a second shorter than the clip, which shows that the stop cut it
    // short. A missing duration counts as the full length and so fails the check.
    EXPECT_LT(duration.value_or(kLongClipSeconds), kLongClipSeconds - 1);
  }
  const JsonObject& notStarted = report.results[waiting.string()];
  EXPECT_EQ(TextOf(notStarted, "result"), "stopped");
  EXPECT_EQ(TextOf(notStarted, "message"), "not started");
  EXPECT_FALSE(fs::exists(sandbox.SourceFolder() / "waiting_(new).mp4"));
  ASSERT_TRUE(report.summary.has_value()) << run->out;
  // Two conversions cut short and one never started: all three count as stopped.
  EXPECT_EQ((*report.summary)["stopped"].number, 3);
  EXPECT_TRUE((*report.summary)["interrupted"].boolean);
}

// A worker stopped by SIGSTOP writes nothing and uses no processor time:
// after the silence time it is ended and its file fails; the next file
// converts.
TEST_F(CliWorkersTest, AWorkerThatStopsRespondingIsEndedAndTheBatchGoesOn) {
  sandbox.AddEnvironment(std::string(kSilenceVariable) + "=3");
  const fs::path longClip = sandbox.AddLongClip("long.avi");
  const fs::path next = sandbox.AddSource(fixtures::kH264Aac, "next.mp4");
  // With a single job the next file can start only after the silent worker has been ended, so its
  // conversion also proves that the job was freed.
  const auto process = StartSlowRun({"--jobs", "1", "--log-level", "debug"}, {longClip, next});
  const pid_t worker = WorkerPid(*process, longClip);
  ASSERT_GT(worker, 0) << "no line told the worker's process";
  ASSERT_TRUE(WaitForEvent(*process, WrittenProgressOf(longClip)).has_value());
  ASSERT_EQ(::kill(worker, SIGSTOP), 0) << errno;

  const std::optional<ProcessOutput> run = process->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "the stopped worker held the batch";
  EXPECT_EQ(run->exitCode, kFailedExit) << run->errors;
  JsonRun report = ReadJsonRun(*run);
  const JsonObject& stalled = report.results[longClip.string()];
  EXPECT_EQ(TextOf(stalled, "result"), "failed");
  // The 3 s in the message is the silence time set through the environment above; the two have to
  // change together.
  EXPECT_EQ(TextOf(stalled, "message"),
            "the conversion process stopped responding (nothing for 3 s, no processor time "
            "used) and was ended");
  EXPECT_TRUE(IsNull(stalled, "output"));
  const JsonObject& converted = report.results[next.string()];
  EXPECT_EQ(TextOf(converted, "result"), "converted");
  ExpectDecodedPictures(TextOf(converted, "output"));
}

// One Ctrl-C stops every worker, also one stopped by SIGSTOP, long before
// the silence time would end it.
TEST_F(CliWorkersTest, OneStopReachesEveryWorkerAtOnceAlsoAStoppedOne) {
  // An hour is far beyond the deadline of 300 s, so the silence time cannot be what ends the
  // stopped worker here.
  sandbox.AddEnvironment(std::string(kSilenceVariable) + "=3600");
  const std::vector<fs::path> running = {sandbox.AddLongClip("long1.avi"),
                                         sandbox.AddLongClip("long2.avi")};
  const auto process =
      StartSlowRun({"--jobs", "2", "--log-level", "debug"}, {running[0], running[1]});
  const pid_t stopped = WorkerPid(*process, running[0]);
  ASSERT_GT(stopped, 0) << "no line told the worker's process";
  for (const fs::path& file : running) {
    ASSERT_TRUE(WaitForEvent(*process, WrittenProgressOf(file)).has_value()) << file;
  }
  // This has to come after the wait for progress: once stopped, the worker writes nothing more and
  // the wait could not be met.
  ASSERT_EQ(::kill(stopped, SIGSTOP), 0) << errno;
  process->Signal(SIGINT);

  const std::optional<ProcessOutput> run = process->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "the stop did not reach the stopped worker";
  EXPECT_EQ(run->exitCode, kStoppedExit) << run->errors;
  JsonRun report = ReadJsonRun(*run);
  // The worker that was stopped by SIGSTOP has to end like the other one, with the result
  // "stopped" and a playable output, not as "failed" as when the silence time runs out.
  for (const fs::path& file : running) {
    SCOPED_TRACE(file.string());
    const JsonObject& result = report.results[file.string()];
    EXPECT_EQ(TextOf(result, "result"), "stopped") << TextOf(result, "message");
    ExpectDecodedPictures(TextOf(result, "output"));
  }
}

// A scheduler that kills the program (Slurm after its kill wait, the
// out-of-memory killer) leaves nothing under the final name that passes for
// a whole output: the worker dies with the program. A rerun with
// --skip-existing converts the file. The worker shares the program's
// standard error: the run's output ends only when the worker has ended too.
TEST_F(CliWorkersTest, AKilledProgramLeavesNoWholeLookingOutputAndARerunConvertsTheFile) {
  const fs::path longClip = sandbox.AddLongClip("long.avi");
  const fs::path output = sandbox.SourceFolder() / "long_(new).mp4";
  const auto process = StartSlowRun({"--log-level", "debug"}, {longClip});
  ASSERT_GT(WorkerPid(*process, longClip), 0) << "no line told the worker's process";
  ASSERT_TRUE(WaitForEvent(*process, WrittenProgressOf(longClip)).has_value());
  // SIGKILL cannot be caught, so the program has no chance to stop its worker or tidy up.
  process->Signal(SIGKILL);
  const std::optional<ProcessOutput> run = process->FinishWithin(kDeadline);
  ASSERT_TRUE(run.has_value()) << "the worker ran on without its program";
  EXPECT_EQ(run->endSignal, SIGKILL);
  // Two endings are accepted: no file under the final name, or one with a hidden note beside it,
  // here .long_(new).mp4.stopped, that marks it as cut short.
  EXPECT_TRUE(!fs::exists(output) || fs::exists(sandbox.SourceFolder() / ".long_(new).mp4.stopped"))
      << "a cut-short output without the note of a stop";

  const ProcessOutput rerun =
      sandbox.Run({"--json", "--skip-existing", "--preset", "10", longClip.string()});
  EXPECT_EQ(rerun.exitCode, 0) << rerun.errors;
  // Copied rather than bound to a reference, because the report it comes from is a temporary that
  // is gone after this statement.
  const JsonObject result = ReadJsonRun(rerun).results[longClip.string()];
  EXPECT_EQ(TextOf(result, "result"), "converted") << rerun.out;
  EXPECT_EQ(TextOf(result, "output"), output.string());
  // With the output name unchanged, the length shows that the file is now whole. A missing
  // duration counts as 0.
  EXPECT_NEAR(SummariseMedia(output).durationSeconds.value_or(0), kLongClipSeconds, 1.0);
}

// This run goes without --json, because JSON text is Unicode and cannot hold such a byte as it is.
TEST_F(CliWorkersTest, NamesComeBackFromAWorkerByteForByte) {
  // A byte that is no UTF-8, in the source's name and so in its output's.
  const fs::path source = sandbox.AddSource(fixtures::kMpeg4Mp3, "raw\xff.avi");
  const ProcessOutput run = sandbox.Run({"--preset", "3", source.string()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> lines = run.OutLines();
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // A hex escape takes in every hex digit after it, so the character following \xff must not be
  // one; the underscore here and the dot in the source's name end it.
  const fs::path output = sandbox.SourceFolder() / "raw\xff_(new).mp4";
  // The comparison stops at the opening bracket, leaving the rest of the line unchecked.
  EXPECT_TRUE(
      lines[1].starts_with("converted " + source.string() + " -> " + output.string() + " ("))
      << lines[1];
  ExpectDecodedPictures(output);
}

}  // namespace
}  // namespace ombrel::testing
