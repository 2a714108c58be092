// Converting the files of the command line through the conversion
// component, as the main window does: each file is probed, given its two
// records and added with its output; then the list runs, jobs files at a
// time, until every file has ended or a signal stops the run.
#pragma once

#include <QTimer>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/file_job.h"
#include "cli/preset_choice.h"
#include "cli/run_reporter.h"
#include "cli/task_records.h"
#include "component/ffmpeg_vcl.h"

namespace ombrel::cli {

// The run cannot begin (the media libraries cannot be bound).
class RunSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunSettings {
  PresetPlan plan;
  OutputChoice output;
  int jobs = 1;
  TLogLevel logLevel = TLogLevel::llError;
};

// The program's exit codes.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitStopped = 130;

// Needs a QCoreApplication on the calling thread.
class ConversionRun {
 public:
  ConversionRun(RunSettings settings, RunReporter& reporter);

  // Converts files and returns the exit code: kExitConverted when every file
  // was converted, kExitStopped when a signal stopped the run, kExitFailed
  // otherwise. Raises RunSetupError.
  int Run(const std::vector<std::string>& files);

 private:
  void AddFile(const std::string& file);
  void Refuse(FileJob job, const std::string& reason);
  // A file not added because a signal came first.
  void SkipFile(const std::string& file);
  // Takes the added tasks off the list unstarted.
  void AbandonTasks();
  void ConnectEvents();
  void StartRun();
  void StartNextTask();
  void RequestStop();
  // Whether a stop was requested, by a signal whose call on the main thread
  // has not run yet too (the event loop does not run while a file is added).
  bool StopPending();
  void TaskEnded(int task, bool finished, bool exception, const std::string& message);
  FileJob* JobOfTask(int task);
  int ExitCode() const;

  RunSettings settings_;
  RunReporter& reporter_;
  TFFmpegVCL converter_;
  QTimer ticks_;
  std::vector<FileJob> jobs_;
  // The job of each task, by task index.
  std::vector<std::size_t> taskJobs_;
  std::vector<std::filesystem::path> namesInUse_;
  // Tasks start in list order; this is the next one to start.
  std::size_t nextTask_ = 0;
  bool stopRequested_ = false;
};

}  // namespace ombrel::cli
