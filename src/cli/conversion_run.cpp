#include "cli/conversion_run.h"

#include <QCoreApplication>
#include <system_error>
#include <utility>

#include "binding/library_binding.h"
#include "binding/text_helpers.h"
#include "cli/display_text.h"
#include "cli/stop_signals.h"
#include "media/local_files.h"
#include "media/process_stop.h"

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

// Progress reports and redraws of the live lines: four a second.
constexpr int kProgressIntervalMs = 250;
constexpr char kNotStarted[] = "not started";

bool Exists(const fs::path& file) {
  std::error_code error;
  return fs::exists(fs::symlink_status(file, error));
}

// "<file>: <reason>" on one line; a reason that names the file already
// stays as it is.
std::string RefusalLine(const std::string& file, const std::string& reason) {
  const std::string line = OneLine(reason);
  if (line.starts_with(file + ":")) return line;
  return file + ": " + (line.empty() ? std::string("cannot be converted") : line);
}

}  // namespace

ConversionRun::ConversionRun(RunSettings settings, RunReporter& reporter)
    : settings_(std::move(settings)), reporter_(reporter) {}

int ConversionRun::Run(const std::vector<std::string>& files) {
  if (!converter_.LoadLibraries(DefaultLibraryFolder(), true)) {
    throw RunSetupError(converter_.LastError());
  }
  converter_.SetLogLevel(settings_.logLevel);
  converter_.SetProgressInterval(kProgressIntervalMs);
  const StopSignals stopSignals([this](int) { RequestStop(); });
  jobs_.reserve(files.size());
  for (const std::string& file : files) {
    if (StopPending()) {
      SkipFile(file);
      continue;
    }
    AddFile(file);
    // A signal while files are added stops the adding.
    QCoreApplication::processEvents();
  }
  if (StopPending()) {
    AbandonTasks();
  } else if (!taskJobs_.empty()) {
    ConnectEvents();
    StartRun();
    QCoreApplication::exec();
    ticks_.stop();
  }
  reporter_.Finished(jobs_, stopRequested_);
  return ExitCode();
}

void ConversionRun::AddFile(const std::string& file) {
  FileJob job;
  job.input = file;
  try {
    TAVProbe& probe = converter_.Probe();
    // A signal ends the wait for a file that does not come (a named pipe
    // without a writer): the file was not started.
    if (!probe.LoadFile(file)) {
      return StopPending() ? SkipFile(file) : Refuse(std::move(job), probe.LastError());
    }
    // Outputs are named after the local file itself, so that they are
    // local files too ("file:clip.mp4" opened clip.mp4).
    const std::string openedName = probe.GetFileName();
    const fs::path opened = LocalFilePath(openedName).value_or(fs::path(openedName));
    const std::string format = probe.ForcedFormat();
    const int64_t duration = probe.GetFileInfo().Duration;
    probe.Close();
    job.probedDurationMs = duration > 0 ? duration / 1000 : -1;
    TaskRecords records =
        BuildTaskRecords(settings_.plan, settings_.output, opened, format, namesInUse_);
    job.output = records.output.FileName;
    job.outputExisted = Exists(job.output);
    const int task = converter_.AddTask(records.input.FileName, &records.input);
    if (task < 0) {
      return StopPending() ? SkipFile(file) : Refuse(std::move(job), converter_.LastError());
    }
    if (!converter_.SetOutput(task, job.output.string(), &records.output)) {
      const std::string reason = converter_.LastError();
      // Removing the task removes the output it created.
      converter_.RemoveTask(task);
      return Refuse(std::move(job), reason);
    }
  } catch (const std::exception& error) {
    return Refuse(std::move(job), error.what());
  }
  namesInUse_.push_back(job.output);
  taskJobs_.push_back(jobs_.size());
  jobs_.push_back(std::move(job));
}

void ConversionRun::Refuse(FileJob job, const std::string& reason) {
  job.state = JobState::kFailed;
  job.message = RefusalLine(job.input, reason);
  job.output.clear();
  reporter_.Refused(job);
  jobs_.push_back(std::move(job));
}

void ConversionRun::SkipFile(const std::string& file) {
  FileJob job;
  job.input = file;
  job.state = JobState::kStopped;
  job.message = kNotStarted;
  reporter_.Ended(job);
  jobs_.push_back(std::move(job));
}

void ConversionRun::AbandonTasks() {
  // Releasing the tasks removes the outputs they created.
  converter_.ClearTasks();
  for (const std::size_t index : taskJobs_) {
    FileJob& job = jobs_[index];
    job.state = JobState::kStopped;
    job.message = kNotStarted;
    job.outputSize = FileSizeByName(job.output);
    reporter_.Ended(job);
  }
}

void ConversionRun::ConnectEvents() {
  converter_.OnLog = [this](int task, TLogLevel level, const std::string& text) {
    // Exception texts (quiet) come again with the task's end.
    if (level == TLogLevel::llQuiet || level > settings_.logLevel) return;
    reporter_.Logged(JobOfTask(task), level, text);
  };
  converter_.OnProgress = [this](int task, int frameNumber, int fps, int currentDuration, float,
                                 float bitRate, int64_t currentSize, int totalOutputDuration) {
    FileJob* job = JobOfTask(task);
    if (job == nullptr) return;
    job->progress = {frameNumber, fps, currentDuration, totalOutputDuration, bitRate, currentSize};
    reporter_.Progressed(*job);
  };
  converter_.OnTerminate = [this](int task, bool finished, bool exception,
                                  const std::string& message) {
    if (task < 0) return QCoreApplication::exit(0);
    TaskEnded(task, finished, exception, message);
  };
  QObject::connect(&ticks_, &QTimer::timeout, [this] { reporter_.Tick(jobs_); });
}

void ConversionRun::StartRun() {
  converter_.Start(settings_.jobs);
  for (int started = 0; started < settings_.jobs; ++started) StartNextTask();
  ticks_.start(kProgressIntervalMs);
}

// The component starts the next listed task as soon as one ends.
void ConversionRun::StartNextTask() {
  if (stopRequested_ || nextTask_ >= taskJobs_.size()) return;
  FileJob& job = jobs_[taskJobs_[nextTask_++]];
  job.state = JobState::kRunning;
  job.started = Clock::now();
  reporter_.Started(job);
}

void ConversionRun::RequestStop() {
  if (stopRequested_) return;
  stopRequested_ = true;
  converter_.StopAll();
}

bool ConversionRun::StopPending() {
  if (ProcessStopRequested()) RequestStop();
  return stopRequested_;
}

void ConversionRun::TaskEnded(int task, bool finished, bool exception, const std::string& message) {
  FileJob* job = JobOfTask(task);
  if (job == nullptr) return;
  job->ended = Clock::now();
  if (exception) {
    job->state = JobState::kFailed;
    job->message = OneLine(message).empty() ? "the conversion failed" : OneLine(message);
  } else if (finished) {
    job->state = JobState::kConverted;
  } else if (stopRequested_) {
    job->state = JobState::kStopped;
    if (!job->started) job->message = kNotStarted;
  } else if (!message.empty()) {
    job->state = JobState::kIncomplete;
    job->message = OneLine(message);
  } else {
    job->state = JobState::kFailed;
    job->message = "the conversion ended early";
  }
  // A failed conversion leaves no broken file behind, unless it replaced one.
  if (job->state == JobState::kFailed && !job->outputExisted) {
    std::error_code ignored;
    fs::remove(job->output, ignored);
  }
  job->outputSize = FileSizeByName(job->output);
  reporter_.Ended(*job);
  StartNextTask();
}

FileJob* ConversionRun::JobOfTask(int task) {
  if (task < 0 || static_cast<std::size_t>(task) >= taskJobs_.size()) return nullptr;
  return &jobs_[taskJobs_[static_cast<std::size_t>(task)]];
}

int ConversionRun::ExitCode() const {
  if (stopRequested_) return kExitStopped;
  const JobCounts counts = CountJobs(jobs_);
  return counts.failed > 0 || counts.incomplete > 0 || counts.stopped > 0 ? kExitFailed
                                                                          : kExitConverted;
}

}  // namespace ombrel::cli
