// One file of the command line, from its probe to its result.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::cli {

using Clock = std::chrono::steady_clock;

enum class JobState { kWaiting, kRunning, kConverted, kIncomplete, kFailed, kStopped, kSkipped };

// "converted", "incomplete" (the input ended early: the output holds what
// came before), "failed", "stopped" or "skipped" (--skip-existing: its
// output was there before the run); "waiting" and "running" before the end.
const char* StateName(JobState state);

// The last progress the component reported.
struct JobProgress {
  int frameNumber = -1;
  int framesPerSecond = -1;
  int64_t currentMs = 0;
  int64_t totalMs = -1;  // -1: unknown
  float bitrateKbps = 0;
  int64_t sizeBytes = 0;
};

struct FileJob {
  std::string input;             // as given on the command line
  std::filesystem::path output;  // empty when the file was refused
  int64_t probedDurationMs = -1;
  JobState state = JobState::kWaiting;
  std::string message;  // why it failed, or how far an incomplete one got
  JobProgress progress;
  std::optional<Clock::time_point> started;
  std::optional<Clock::time_point> ended;
  int64_t outputSize = -1;  // bytes, once ended; -1 when there is no output
  // What the output does not keep of the source or the options (a stream
  // left out or converted instead of copied, pictures lost), one line each.
  std::vector<std::string> warnings;
  // The signal that ended the file's worker before it told the result (a
  // SIGKILL from outside or from the run's watch over its workers, a
  // crash); 0 when none did.
  int workerSignal = 0;
};

// Seconds from start to end; 0 for a file that never started.
double RunSeconds(const FileJob& job);

struct JobCounts {
  int converted = 0;
  int incomplete = 0;
  int failed = 0;
  int stopped = 0;
  int skipped = 0;
};

JobCounts CountJobs(const std::vector<FileJob>& jobs);

}  // namespace ombrel::cli
