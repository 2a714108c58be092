/*
 * Derives what is shown of jobs from their state and times: a word for the state, the running time
 * and the totals per result. Nothing here changes a job.
 */
#include "cli/file_job.h"

namespace ombrel::cli {

const char* StateName(JobState state) {
  switch (state) {
    case JobState::kWaiting: return "waiting";
    case JobState::kRunning: return "running";
    case JobState::kConverted: return "converted";
    case JobState::kIncomplete: return "incomplete";
    case JobState::kFailed: return "failed";
    case JobState::kStopped: return "stopped";
    case JobState::kSkipped: return "skipped";
  }
  // Reached just for a value outside the enumeration; the switch has no default, so compilers can
  // warn of a state left out.
  return "failed";
}

double RunSeconds(const FileJob& job) {
  if (!job.started || !job.ended) return 0.0;
  return std::chrono::duration<double>(*job.ended - *job.started).count();
}

// Waiting and running jobs are counted nowhere, so the totals add up to the number of jobs once
// all have ended.
JobCounts CountJobs(const std::vector<FileJob>& jobs) {
  JobCounts counts;
  for (const FileJob& job : jobs) {
    counts.converted += job.state == JobState::kConverted ? 1 : 0;
    counts.incomplete += job.state == JobState::kIncomplete ? 1 : 0;
    counts.failed += job.state == JobState::kFailed ? 1 : 0;
    counts.stopped += job.state == JobState::kStopped ? 1 : 0;
    counts.skipped += job.state == JobState::kSkipped ? 1 : 0;
  }
  return counts;
}

}  // namespace ombrel::cli
