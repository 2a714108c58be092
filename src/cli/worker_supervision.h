// How the parent watches a worker process: one that keeps more memory
// resident than its limit, or that has written nothing and used no
// processor time for the silence time (stopped by SIGSTOP, or waiting in a
// library for something that never comes), is to be ended, and its file
// fails saying why.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cli/memory_limit.h"
#include "cli/process_usage.h"

namespace ombrel::cli {

// For tests: the silence time in seconds (a decimal number), instead of a
// minute.
inline constexpr char kWorkerSilenceVariable[] = "OMBREL_WORKER_SILENCE_SECONDS";

// How often the parent looks at each worker.
inline constexpr std::chrono::milliseconds kSupervisionInterval{250};

struct SupervisionLimits {
  std::optional<WorkerMemoryLimit> memory;
  std::chrono::milliseconds silence{60'000};
  // Files converting at once.
  int jobs = 1;
};

// The limits for each of jobs workers: WorkerMemoryLimitFor, and the test's
// silence time when one is set.
SupervisionLimits SupervisionLimitsFor(int jobs);

class WorkerSupervision {
 public:
  using Clock = std::chrono::steady_clock;

  WorkerSupervision(SupervisionLimits limits, Clock::time_point started);

  // The worker wrote something.
  void OutputCame(Clock::time_point now);
  // What the worker uses now; the reason to end it (the failure message of
  // its file), none while it may go on. anyThreadRunnable is asked only
  // when the silence time has passed.
  std::optional<std::string> Look(Clock::time_point now, const ProcessUsage& usage,
                                  const std::function<bool()>& anyThreadRunnable);
  // The failure message of a worker the system ended for want of memory;
  // endText tells how it ended ("signal 9 (SIGKILL)").
  std::string SystemMemoryReason(const std::string& endText) const;

 private:
  bool UsedProcessor(Clock::time_point now, const ProcessUsage& usage) const;
  void QuietFrom(Clock::time_point since, const ProcessUsage& usage);

  SupervisionLimits limits_;
  // Since when the worker has neither written nor worked, and its processor
  // time then (none until the first look since).
  Clock::time_point quietSince_;
  std::optional<std::chrono::milliseconds> cpuWhenQuiet_;
  std::optional<Clock::time_point> lastLook_;
};

}  // namespace ombrel::cli
