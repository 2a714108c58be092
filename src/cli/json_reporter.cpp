/*
 * Turns the events of a conversion run into JSON objects and writes each on a line of its own. An
 * event method builds its object on a JsonLine made with the reporter's invalid_ setting and
 * passes the text to Write, which alone touches the stream. Refused and Ended both go through
 * ResultLine, so a script reads one kind of "result" line whichever of them ended the file. The
 * reporter keeps no tally between events: the summary is counted from the jobs it is given.
 */
#include "cli/json_reporter.h"

#include <optional>

#include "cli/display_text.h"
#include "cli/json_line.h"
#include "cli/progress_figures.h"

namespace ombrel::cli {
namespace {

// llQuiet shares "error" with llError. The return after the switch covers a value that is none of
// the enumerators.
const char* LevelName(TLogLevel level) {
  switch (level) {
    case TLogLevel::llQuiet:
    case TLogLevel::llError: return "error";
    case TLogLevel::llInfo: return "info";
    case TLogLevel::llDebug: return "debug";
    case TLogLevel::llAll: return "all";
  }
  return "info";
}

// An empty optional stays empty instead of turning into 0, so an unknown total or time left is not
// mistaken for a real zero.
template <typename T>
std::optional<double> AsNumber(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

// A negative job.outputSize means there is no output, and "output" and "size" are then both null.
// Zero counts as an output: an empty file is reported with its name and size 0.
JsonLine ResultLine(const FileJob& job, InvalidBytes invalid) {
  JsonLine line(invalid);
  line.Text("event", "result").Text("file", job.input);
  // The output that is there after the end.
  if (job.outputSize < 0) {
    line.Null("output");
  } else {
    line.Text("output", job.output.string());
  }
  line.Text("result", StateName(job.state)).Text("message", job.message);
  line.Texts("warnings", job.warnings);
  if (job.outputSize >= 0) {
    line.Integer("size", job.outputSize);
  } else {
    line.Null("size");
  }
  return line.Number("seconds", RunSeconds(job), 3);
}

}  // namespace

// std::endl also flushes, so a script reading through a pipe gets each event as it happens and not
// when a buffer fills.
void JsonReporter::Write(const std::string& object) { out_ << object << std::endl; }

// Started writes a "start" event too; this one has "version" and no "file", which tells them
// apart.
void JsonReporter::Began() {
  Write(JsonLine(invalid_)
            .Text("event", "start")
            .Integer("version", kJsonContractVersion)
            .Text("program", "ombrel-convert")
            .Text("program_version", OMBREL_VERSION)
            .Object());
}

void JsonReporter::Watching(const std::string& folder, const std::string& mode,
                            const std::filesystem::path& state) {
  Write(JsonLine(invalid_)
            .Text("event", "watching")
            .Text("folder", folder)
            .Text("mode", mode)
            .Text("state", state.string())
            .Object());
}

void JsonReporter::Refused(const FileJob& job) { Write(ResultLine(job, invalid_).Object()); }

void JsonReporter::Started(const FileJob& job) {
  Write(JsonLine(invalid_)
            .Text("event", "start")
            .Text("file", job.input)
            .Text("output", job.output.string())
            .Object());
}

void JsonReporter::Progressed(const FileJob& job) {
  const ProgressFigures figures = FiguresOf(job, Clock::now());
  Write(JsonLine(invalid_)
            .Text("event", "progress")
            .Text("file", job.input)
            .Number("percent", figures.percent, 2)
            .Integer("time_ms", figures.doneMs)
            .Number("total_ms", AsNumber(figures.totalMs), 0)
            .Integer("size", figures.sizeBytes)
            .Number("speed", figures.speed, 3)
            .Number("left_ms", AsNumber(figures.leftMs), 0)
            .Integer("frame", job.progress.frameNumber)
            .Integer("fps", job.progress.framesPerSecond)
            .Number("bitrate_kbps", job.progress.bitrateKbps, 1)
            .Object());
}

void JsonReporter::Ended(const FileJob& job) { Write(ResultLine(job, invalid_).Object()); }

// A null job stands for a message that belongs to no file. Text that OneLine reduces to nothing
// writes no event at all.
void JsonReporter::Logged(const FileJob* job, TLogLevel level, const std::string& text) {
  const std::string message = OneLine(text);
  if (message.empty()) return;
  JsonLine line(invalid_);
  line.Text("event", "log");
  if (job != nullptr) {
    line.Text("file", job->input);
  } else {
    line.Null("file");
  }
  Write(line.Text("level", LevelName(level)).Text("message", message).Object());
}

void JsonReporter::Finished(const std::vector<FileJob>& jobs, const RunEnd& end) {
  const JobCounts counts = CountJobs(jobs);
  JsonLine line(invalid_);
  line.Text("event", "summary")
      .Integer("converted", counts.converted)
      .Integer("incomplete", counts.incomplete)
      .Integer("failed", counts.failed)
      .Integer("stopped", counts.stopped)
      .Integer("skipped", counts.skipped)
      .Boolean("interrupted", end.interrupted);
  // The key is written either way: null stands for a run that ended without a failure text.
  if (end.failure.empty()) {
    line.Null("failure");
  } else {
    line.Text("failure", OneLine(end.failure));
  }
  Write(line.Object());
}

}  // namespace ombrel::cli
