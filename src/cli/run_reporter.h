// What the user (or a script) is told while files convert. The run calls
// these on the main thread; jobs stay where they are for the whole run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/file_job.h"
#include "component/component_types.h"

namespace ombrel::cli {

// How a run ended, for its summary.
struct RunEnd {
  bool interrupted = false;  // a signal stopped it
  // Why it could not go on (a watch whose folder or state file is gone);
  // empty when nothing failed it.
  std::string failure;
};

class RunReporter {
 public:
  virtual ~RunReporter() = default;

  // The run begins: called before anything else.
  virtual void Began() {}
  // A watch has begun: the folder as given, how changes are found
  // ("inotify" or "polling") and the file that keeps what it did.
  virtual void Watching(const std::string& /*folder*/, const std::string& /*mode*/,
                        const std::filesystem::path& /*state*/) {}
  // A file that could not be added; its message says why.
  virtual void Refused(const FileJob& job) = 0;
  virtual void Started(const FileJob& job) = 0;
  virtual void Progressed(const FileJob& job) = 0;
  // Converted, incomplete, failed, stopped or skipped.
  virtual void Ended(const FileJob& job) = 0;
  // A message of the engine or the libraries; job none: of no file.
  virtual void Logged(const FileJob* job, TLogLevel level, const std::string& text) = 0;
  // About four times a second while files convert.
  virtual void Tick(const std::vector<FileJob>& /*jobs*/) {}
  // The run is over.
  virtual void Finished(const std::vector<FileJob>& jobs, const RunEnd& end) = 0;
};

}  // namespace ombrel::cli
