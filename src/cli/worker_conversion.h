// The conversion of a worker process: the one file its parent planned,
// through the conversion component as the main window converts, reported
// to the parent (see WorkerMode). A signal stops it as it stops a run: the
// output is finished and stays, with the note of a stopped output beside it
// (the component writes it).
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
  void RequestStop();
  bool StopPending();
  void TaskEnded(int task, bool finished, bool exception, const std::string& message);

  RunSettings settings_;
  RunReporter& reporter_;
  TFFmpegVCL converter_;
  FileJob job_;
  bool stopRequested_ = false;
};

}  // namespace ombrel::cli
