// The JSON lines a worker process writes on its standard output (those of
// --json: start, progress, log and result), read back in its parent as the
// events of the worker's one file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file_job.h"
#include "component/component_types.h"

namespace ombrel::cli {

struct WorkerEvent {
  enum class Kind { kStart, kProgress, kLog, kResult, kOther };
  Kind kind = Kind::kOther;
  JobProgress progress;                  // kProgress
  TLogLevel level = TLogLevel::llError;  // kLog
  bool ofFile = false;                   // kLog: of the file, not of the libraries at large
  JobState state = JobState::kFailed;    // kResult
  std::string message;                   // kLog and kResult
  // kResult: the file that is there after the end; none when there is none.
  std::optional<std::filesystem::path> output;
  int64_t size = -1;                  // kResult: of the output, bytes
  std::vector<std::string> warnings;  // kResult
};

// The event of one line; none for a line that is no JSON object of ours.
// Lines of other events (the worker's summary) are kOther.
std::optional<WorkerEvent> ReadWorkerEvent(std::string_view line);

// A worker's output as it comes, in pieces: whole lines out.
class WorkerLines {
 public:
  // The lines bytes complete, without their line breaks.
  std::vector<std::string> Add(std::string_view bytes);

 private:
  std::string pending_;
};

}  // namespace ombrel::cli
