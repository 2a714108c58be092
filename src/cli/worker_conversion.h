// The conversion of a worker process: the one file its parent planned,
// through the conversion component as the main window converts, reported
// to the parent (see WorkerMode). A signal stops it as it stops a run: the
// output is finished and stays, with the note of a stopped output beside it
// (the component writes it); a conversion that does not end within the
// stop's grace is left unfinished.
#pragma once

#include <filesystem>
#include <string>

#include "cli/file_job.h"
#include "cli/run_reporter.h"
#include "cli/run_settings.h"
#include "cli/worker_arguments.h"
#include "component/ffmpeg_vcl.h"

namespace ombrel::cli {

// Needs a QCoreApplication on the calling thread.
class WorkerConversion {
 public:
  WorkerConversion(RunSettings settings, RunReporter& reporter);

  // Converts order's file and returns the exit code, as a run of that one
  // file would. Raises RunSetupError.
  int Run(const WorkerOrder& order);

 private:
  // Adds the task; false when the file was refused or a signal came first.
  bool AddTask(const WorkerOrder& order);
  bool Refuse(const std::string& reason);
  bool SkipFile();
  void ConnectEvents();
  void Start(const WorkerOrder& order);
  // Stops the conversion; one that has not ended after StopGrace() is
  // ended without it (EndWithoutTheConversion).
  void RequestStop();
  // The conversion is stuck inside a library and never saw the stop: the
  // file is reported stopped, without an output (its partial file is
  // removed by a later output in its folder, once this process no longer
  // holds its lock), and the process ends at once with the stop's status;
  // nothing when the conversion ended meanwhile.
  void EndWithoutTheConversion();
  bool StopPending();
  void TaskEnded(int task, bool finished, bool exception, const std::string& message);

  RunSettings settings_;
  RunReporter& reporter_;
  TFFmpegVCL converter_;
  FileJob job_;
  bool stopRequested_ = false;
};

}  // namespace ombrel::cli
