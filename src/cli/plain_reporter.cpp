#include "cli/plain_reporter.h"

#include "cli/display_text.h"

namespace ombrel::cli {
namespace {

// The warnings were logged as they came; the end counts them.
std::string WarningsText(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return "";
  return ", " + std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning" : " warnings");
}

}  // namespace

std::string EndLine(const FileJob& job) {
  if (job.state == JobState::kFailed) return "failed " + job.input + ": " + job.message;
  if (job.state == JobState::kSkipped) {
    const std::string output = job.output.empty() ? "" : " -> " + job.output.string();
    return "skipped " + job.input + output + " (" + job.message + ")";
  }
  const std::string verb = std::string(StateName(job.state)) + " ";
  if (job.outputSize < 0) {
    return verb + job.input + " (" + (job.message.empty() ? "no output file" : job.message) + ")";
  }
  const std::string reason = job.state == JobState::kIncomplete ? job.message + ", " : "";
  return verb + job.input + " -> " + job.output.string() + " (" + reason +
         SizeText(job.outputSize) + ", " + DecimalText(RunSeconds(job), 1) + " s" +
         WarningsText(job.warnings) + ")";
}

std::string CountLine(const std::vector<FileJob>& jobs) {
  const JobCounts counts = CountJobs(jobs);
  std::string line = std::to_string(counts.converted) + " converted, ";
  if (counts.incomplete > 0) line += std::to_string(counts.incomplete) + " incomplete, ";
  line += std::to_string(counts.failed) + " failed, " + std::to_string(counts.stopped) + " stopped";
  if (counts.skipped > 0) line += ", " + std::to_string(counts.skipped) + " skipped";
  return line;
}

std::string WatchingLine(const std::string& folder, const std::string& mode,
                         const std::filesystem::path& state) {
  return "watching " + folder + " (" + mode + "); what was done is kept in " + state.string() +
         "; Ctrl-C ends the watch";
}

void PlainReporter::Refused(const FileJob& job) { errors_ << job.message << std::endl; }

void PlainReporter::Started(const FileJob& job) {
  out_ << "converting " << job.input << " -> " << job.output.string() << std::endl;
}

void PlainReporter::Ended(const FileJob& job) {
  (job.state == JobState::kFailed ? errors_ : out_) << EndLine(job) << std::endl;
}

void PlainReporter::Logged(const FileJob* job, TLogLevel, const std::string& text) {
  const std::string line = OneLine(text);
  if (line.empty()) return;
  errors_ << (job != nullptr ? job->input + ": " : std::string()) << line << std::endl;
}

void PlainReporter::Finished(const std::vector<FileJob>& jobs, bool stopped) {
  out_ << CountLine(jobs) << (stopped ? " (interrupted)" : "") << std::endl;
}

}  // namespace ombrel::cli
