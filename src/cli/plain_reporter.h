// Reporting without a terminal: a line when a file starts and one when it
// ends, a count at the end, and no progress lines. Names and messages are
// written as TerminalSafe shows them: the lines may still reach a terminal
// (standard error, a pager).
#pragma once

#include <ostream>

#include "cli/run_reporter.h"

namespace ombrel::cli {

// The end line of a file: "converted IN -> OUT (SIZE, TIME)", "failed IN:
// MESSAGE", "stopped IN -> OUT (SIZE, TIME)", without an output "stopped
// IN (MESSAGE)", or "skipped IN -> OUT (output exists)".
std::string EndLine(const FileJob& job);
// "2 converted, 1 failed, 0 stopped", then ", 3 skipped" when some were.
std::string CountLine(const std::vector<FileJob>& jobs);

// "; could not go on: REASON" after the count of a run a failure ended; ""
// for any other.
std::string FailureText(const RunEnd& end);

// "watching DIR (inotify); what was done is kept in FILE".
std::string WatchingLine(const std::string& folder, const std::string& mode,
                         const std::filesystem::path& state);

class PlainReporter : public RunReporter {
 public:
  // Lines go to out, failures and messages to errors.
  PlainReporter(std::ostream& out, std::ostream& errors) : out_(out), errors_(errors) {}

  void Watching(const std::string& folder, const std::string& mode,
                const std::filesystem::path& state) override;
  void Refused(const FileJob& job) override;
  void Started(const FileJob& job) override;
  void Progressed(const FileJob&) override {}
  void Ended(const FileJob& job) override;
  void Logged(const FileJob* job, TLogLevel level, const std::string& text) override;
  void Finished(const std::vector<FileJob>& jobs, const RunEnd& end) override;

 private:
  std::ostream& out_;
  std::ostream& errors_;
};

}  // namespace ombrel::cli
