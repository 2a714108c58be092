// Reporting on a terminal: one live progress line per running file, redrawn
// in place at each tick, a line per file that ends, and a table of every
// file at the end. Names and messages are shown as TerminalSafe writes
// them; the reporter's own cursor controls are the only ones it writes.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "cli/run_reporter.h"

namespace ombrel::cli {

// "clip.mp4  42.0%  0:05 / 0:12  1.20 MB  3.4x  0:02 left".
std::string ProgressLine(const FileJob& job, Clock::time_point now);
// Input, output, result, size and time of every file, a header first.
std::vector<std::string> SummaryTable(const std::vector<FileJob>& jobs);

class TerminalReporter : public RunReporter {
 public:
  // out is the terminal, columns wide; errors shares it.
  TerminalReporter(std::ostream& out, std::ostream& errors, std::size_t columns)
      : out_(out), errors_(errors), columns_(columns) {}

  void Watching(const std::string& folder, const std::string& mode,
                const std::filesystem::path& state) override;
  void Refused(const FileJob& job) override;
  void Started(const FileJob&) override {}
  void Progressed(const FileJob&) override {}
  void Ended(const FileJob& job) override;
  void Logged(const FileJob* job, TLogLevel level, const std::string& text) override;
  void Tick(const std::vector<FileJob>& jobs) override;
  void Finished(const std::vector<FileJob>& jobs, const RunEnd& end) override;

 private:
  // Writes line above the live lines, which are drawn again at the next tick.
  void WriteAbove(std::ostream& stream, const std::string& line);
  void ClearLiveLines();

  std::ostream& out_;
  std::ostream& errors_;
  std::size_t columns_;
  std::size_t liveLines_ = 0;
};

}  // namespace ombrel::cli
