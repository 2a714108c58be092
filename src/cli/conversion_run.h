// Converting the files of the command line or of a manifest, as the main
// window does: each
// file is probed and given its output name here, then converted in a worker
// process of its own (the program itself, see WorkerMode), jobs files at a
// time, until every file has ended or a signal stops the run. A worker that
// crashes, aborts, keeps too much memory or stops responding fails its own
// file only.
#pragma once

#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/file_job.h"
#include "cli/output_reservation.h"
#include "cli/run_reporter.h"
#include "cli/run_settings.h"
#include "cli/running_worker.h"
#include "cli/worker_arguments.h"
#include "component/ffmpeg_vcl.h"

namespace ombrel::cli {

// A file to convert with its settings: those of the command line, or of its
// line of a manifest. Files may share them.
struct RunFile {
  std::string input;
  // Its options, which its worker gets too.
  std::shared_ptr<const CommandLine> line;
  std::shared_ptr<const RunSettings> settings;
};

// Needs a QCoreApplication on the calling thread.
class ConversionRun {
 public:
  // settings: the run's jobs and log level; program: the name the program
  // was started with.
  ConversionRun(RunSettings settings, std::string program, RunReporter& reporter);

  // Converts files and returns the exit code: kExitConverted when every file
  // was converted or skipped, kExitStopped when a signal stopped the run,
  // kExitFailed otherwise. Raises RunSetupError.
  int Run(const std::vector<RunFile>& files);

  // A run that files come to while it runs (a watched folder): opened runs
  // once the run has begun, and may Add files; the run then goes on until a
  // signal stops it or Close. Returns kExitFailed after Close(true),
  // kExitStopped when the stop ended a running conversion, kExitConverted
  // otherwise: a file that fails is its own result's business. Raises
  // RunSetupError.
  int RunOpen(const std::function<void()>& opened);
  // Probes the file and converts it when a worker is free; nothing once the
  // run is stopping.
  void Add(const RunFile& file);
  // Ends an open run as a signal would; failed: because it cannot go on.
  void Close(bool failed);
  bool Stopping() const { return stopRequested_; }

 private:
  // A file probed and given its output, for a worker to convert.
  struct PlannedFile {
    std::size_t job;
    WorkerOrder order;
    RunFile file;
  };

  // --skip-existing and a watch: what lies under a file's plain output name
  // decides whether the file is converted, and whether over an output a
  // stop left.
  struct PlainOutputUse {
    enum class Verdict { kConvert, kReplaceStopped, kSkipDone, kSkipBeingMade };
    Verdict verdict = Verdict::kConvert;
    std::filesystem::path name;
    // --skip-existing: held until the file has ended.
    std::optional<OutputReservation> reservation;
  };

  void Begin();
  // Runs the event loop while workers run (or the run is open), then tells
  // the end.
  void RunUntilEnd();
  void AddFile(const RunFile& file);
  // Raises OutputNameError.
  PlainOutputUse UseOfPlainOutput(const RunSettings& settings, const WorkerOrder& order) const;
  void Refuse(FileJob job, const std::string& reason);
  // A file not converted because its output is there (--skip-existing).
  void SkipDone(FileJob job, const std::filesystem::path& output);
  // A file not converted because another run is converting it into its
  // output (--skip-existing).
  void SkipBeingMade(FileJob job);
  // A file not added because a signal came first.
  void SkipFile(const std::string& file);
  void StartWorkers();
  void StartWorker(const PlannedFile& file);
  void WorkerEventCame(std::size_t index, const WorkerEvent& event);
  void ResultCame(FileJob& job, const WorkerEvent& event);
  void WorkerEnded(std::size_t index, const WorkerEnd& end);
  void RequestStop();
  // Whether a stop was requested, by a signal whose call on the main thread
  // has not run yet too (the event loop does not run while a file is added).
  bool StopPending();
  int ExitCode() const;

  RunSettings settings_;
  std::string program_;
  RunReporter& reporter_;
  // What each worker may use before it is ended.
  SupervisionLimits supervision_;
  // For the probe only: the workers convert.
  TFFmpegVCL converter_;
  QTimer ticks_;
  std::vector<FileJob> jobs_;
  std::vector<std::filesystem::path> namesInUse_;
  // The claims of --skip-existing on the outputs of files planned and not
  // ended yet, by the file's job.
  std::map<std::size_t, OutputReservation> reservations_;
  // In command-line order; the workers start in that order.
  std::vector<PlannedFile> planned_;
  std::size_t nextPlanned_ = 0;
  // Every worker started; an ended one stays until the run ends.
  std::vector<std::unique_ptr<RunningWorker>> workers_;
  int running_ = 0;
  bool stopRequested_ = false;
  bool open_ = false;
  bool closedFailing_ = false;
};

}  // namespace ombrel::cli
