/*
 * Turns the events of a run into plain lines on two streams. The free functions only build the
 * wording, from a job, the list of jobs or the run's end; the PlainReporter methods choose the
 * stream and pass the text to WriteLine, where it is made fit for a terminal. Starts, ends and the
 * final count go to the output stream, while failed files, refusals, log messages and the watching
 * notice go to the error stream.
 */
#include "cli/plain_reporter.h"

#include "cli/display_text.h"

namespace ombrel::cli {
namespace {

// The warnings were logged as they came; the end counts them.
std::string WarningsText(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return "";
  return ", " + std::to_string(warnings.size()) + (warnings.size() == 1 ? " warning" : " warnings");
}

// Writes the line, its names and messages shown safely, and ends it.
void WriteLine(std::ostream& stream, const std::string& line) {
  // The whole line is converted here, so callers pass names and messages raw. std::endl also
  // flushes, so a reader sees each line as it is written.
  stream << TerminalSafe(line) << std::endl;
}

}  // namespace

std::string EndLine(const FileJob& job) {
  if (job.state == JobState::kFailed) return "failed " + job.input + ": " + job.message;
  if (job.state == JobState::kSkipped) {
    const std::string output = job.output.empty() ? "" : " -> " + job.output.string();
    return "skipped " + job.input + output + " (" + job.message + ")";
  }
  const std::string verb = std::string(StateName(job.state)) + " ";
  // A negative size stands for no output file; a size of 0 still takes the longer form below.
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
  // Incomplete and skipped files appear only when there are some: 2 converted, 1 incomplete and 3
  // skipped give "2 converted, 1 incomplete, 0 failed, 0 stopped, 3 skipped".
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

void PlainReporter::Watching(const std::string& folder, const std::string& mode,
                             const std::filesystem::path& state) {
  WriteLine(errors_, WatchingLine(folder, mode, state));
}

void PlainReporter::Refused(const FileJob& job) { WriteLine(errors_, job.message); }

void PlainReporter::Started(const FileJob& job) {
  WriteLine(out_, "converting " + job.input + " -> " + job.output.string());
}

void PlainReporter::Ended(const FileJob& job) {
  WriteLine(job.state == JobState::kFailed ? errors_ : out_, EndLine(job));
}

void PlainReporter::Logged(const FileJob* job, TLogLevel, const std::string& text) {
  // A text that comes down to nothing is dropped before the file name goes in front, or a line
  // with a name and no message would be left.
  const std::string line = OneLine(text);
  if (line.empty()) return;
  WriteLine(errors_, (job != nullptr ? job->input + ": " : std::string()) + line);
}

std::string FailureText(const RunEnd& end) {
  return end.failure.empty() ? std::string() : "; could not go on: " + end.failure;
}

void PlainReporter::Finished(const std::vector<FileJob>& jobs, const RunEnd& end) {
  WriteLine(out_, CountLine(jobs) + (end.interrupted ? " (interrupted)" : "") + FailureText(end));
}

}  // namespace ombrel::cli
