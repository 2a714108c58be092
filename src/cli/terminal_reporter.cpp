/*
 * Keeps a block of progress lines at the bottom of the terminal while lasting messages scroll by
 * above it. A tick erases the block and draws a line per running job; a message erases it too and
 * leaves the redrawing to the next tick. liveLines_ ties the two together: it must equal the rows
 * drawn since the last erase, because the cursor goes up by that many. The end of the run puts the
 * summary table in the block's place.
 */
#include "cli/terminal_reporter.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "cli/display_text.h"
#include "cli/plain_reporter.h"
#include "cli/progress_figures.h"

namespace ombrel::cli {
namespace {

// Names are both cut and padded to this width, so the figures of all live lines stay in the same
// columns.
constexpr std::size_t kNameColumns = 32;
constexpr char kClearToEnd[] = "\x1b[J";

// Terminals commonly take a count of 0 as 1, so lines must be at least 1; ClearLiveLines returns
// early for that reason.
std::string CursorUp(std::size_t lines) { return "\x1b[" + std::to_string(lines) + "A"; }

std::string FileNameOf(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A path without a file name, such as one ending in a slash, is shown whole.
  return TerminalSafe(name.empty() ? path : name);
}

using Row = std::array<std::string, 5>;

Row SummaryRow(const FileJob& job) {
  const bool ran = job.started.has_value();
  // A negative size means there is no output to show; a size of 0 still counts as one.
  const bool written = job.outputSize >= 0;
  return {TerminalSafe(job.input), written ? TerminalSafe(job.output.string()) : "-",
          StateName(job.state), written ? SizeText(job.outputSize) : "-",
          ran ? DecimalText(RunSeconds(job), 1) + " s" : "-"};
}

}  // namespace

std::string ProgressLine(const FileJob& job, Clock::time_point now) {
  const ProgressFigures figures = FiguresOf(job, now);
  std::string line = PadToColumns(FitToColumns(FileNameOf(job.input), kNameColumns), kNameColumns);
  // Six columns hold the widest usual figure, "100.0%", so the times after it do not shift as the
  // percentage grows.
  line += " " + PadToColumns(figures.percent ? DecimalText(*figures.percent, 1) + "%" : "?", 6);
  line += "  " + ClockText(figures.doneMs) + " / " +
          (figures.totalMs ? ClockText(*figures.totalMs) : std::string("?"));
  line += "  " + SizeText(figures.sizeBytes);
  // Speed and time left come last and are dropped when unknown, so their absence moves nothing
  // else.
  if (figures.speed) line += "  " + DecimalText(*figures.speed, 1) + "x";
  if (figures.leftMs) line += "  " + ClockText(*figures.leftMs) + " left";
  return line;
}

std::vector<std::string> SummaryTable(const std::vector<FileJob>& jobs) {
  std::vector<Row> rows = {{"Input", "Output", "Result", "Size", "Time"}};
  for (const FileJob& job : jobs) rows.push_back(SummaryRow(job));
  std::array<std::size_t, 5> widths{};
  for (const Row& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      // Widths are measured in terminal columns, not bytes, which differ for names outside ASCII.
      widths[column] = std::max(widths[column], ColumnsOf(row[column]));
    }
  }
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      const bool last = column + 1 == row.size();
      // The last column is not padded, which keeps spaces off the line ends.
      line += last ? row[column] : PadToColumns(row[column], widths[column]) + "  ";
    }
    lines.push_back(line);
  }
  return lines;
}

void TerminalReporter::ClearLiveLines() {
  if (liveLines_ == 0) return;
  out_ << CursorUp(liveLines_) << kClearToEnd;
  liveLines_ = 0;
}

void TerminalReporter::WriteAbove(std::ostream& stream, const std::string& line) {
  ClearLiveLines();
  // The other stream may reach the same terminal, so the erase has to go out first: left in the
  // buffer, it would come after the message and wipe it.
  out_.flush();
  stream << TerminalSafe(line) << std::endl;
}

void TerminalReporter::Watching(const std::string& folder, const std::string& mode,
                                const std::filesystem::path& state) {
  WriteAbove(errors_, WatchingLine(folder, mode, state));
}

void TerminalReporter::Refused(const FileJob& job) { WriteAbove(errors_, job.message); }

void TerminalReporter::Ended(const FileJob& job) {
  WriteAbove(job.state == JobState::kFailed ? errors_ : out_, EndLine(job));
}

void TerminalReporter::Logged(const FileJob* job, TLogLevel, const std::string& text) {
  const std::string line = OneLine(text);
  if (line.empty()) return;
  WriteAbove(errors_, (job != nullptr ? job->input + ": " : std::string()) + line);
}

void TerminalReporter::Tick(const std::vector<FileJob>& jobs) {
  ClearLiveLines();
  const Clock::time_point now = Clock::now();
  // One column stays free, so that a full line does not wrap onto a second row that liveLines_
  // would not count.
  const std::size_t width = columns_ > 1 ? columns_ - 1 : columns_;
  for (const FileJob& job : jobs) {
    if (job.state != JobState::kRunning) continue;
    out_ << FitToColumns(ProgressLine(job, now), width) << "\n";
    ++liveLines_;
  }
  out_.flush();
}

void TerminalReporter::Finished(const std::vector<FileJob>& jobs, const RunEnd& end) {
  ClearLiveLines();
  out_ << "\n";
  for (const std::string& line : SummaryTable(jobs)) out_ << line << "\n";
  out_ << "\n" << CountLine(jobs);
  if (end.interrupted) {
    std::string names;
    for (const FileJob& job : jobs) {
      if (job.state == JobState::kStopped) {
        names += (names.empty() ? "" : ", ") + TerminalSafe(job.input);
      }
    }
    out_ << "; interrupted" << (names.empty() ? "" : ", stopped: " + names);
  }
  out_ << TerminalSafe(FailureText(end)) << std::endl;
}

}  // namespace ombrel::cli
