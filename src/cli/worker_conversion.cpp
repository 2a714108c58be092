#include "cli/worker_conversion.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include "binding/library_binding.h"
#include "binding/text_helpers.h"
#include "binding/usable_cpus.h"
#include "cli/display_text.h"
#include "cli/named_pipe_check.h"
#include "cli/stop_grace.h"
#include "cli/stop_signals.h"
#include "component/task_adding.h"
#include "media/local_files.h"
#include "media/open_errors.h"
#include "media/process_stop.h"

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

// For tests: a worker whose input has this file name aborts once its
// conversion runs, as one that a library assertion ends.
constexpr char kAbortVariable[] = "OMBREL_WORKER_ABORT_FOR";

// The name the output was put in place under. The engine has a relative
// local name behind "./"
// (LocalOutputName): the planned spelling stays.
fs::path WrittenOutput(const fs::path& planned, std::string name) {
  if (name.starts_with("./") && !planned.string().starts_with("./")) name.erase(0, 2);
  return name;
}

void AbortWhenAsked(const WorkerOrder& order) {
  const char* name = std::getenv(kAbortVariable);
  if (name != nullptr && fs::path(order.input).filename() == name) std::abort();
}

}  // namespace

WorkerConversion::WorkerConversion(RunSettings settings, RunReporter& reporter)
    : settings_(std::move(settings)), reporter_(reporter) {}

int WorkerConversion::Run(const WorkerOrder& order) {
  const StopSignals stopSignals([this](int) { RequestStop(); });
  if (!converter_.LoadLibraries(DefaultLibraryFolder(), true)) {
    throw RunSetupError(converter_.LastError());
  }
  converter_.SetLogLevel(settings_.logLevel);
  converter_.SetProgressInterval(kProgressIntervalMs);
  // The run's other workers share the processors.
  converter_.SetCodecThreads(CpuShareOfOneFile(settings_.jobs));
  job_.input = order.input;
  if (StopPending()) {
    SkipFile();
  } else if (AddTask(order)) {
    // A signal while the file was opened: it is not started.
    QCoreApplication::processEvents();
    if (StopPending()) {
      // Nothing was written: the output is made when the task starts.
      converter_.ClearTasks();
      job_.output.clear();
      SkipFile();
    } else {
      ConnectEvents();
      Start(order);
      QCoreApplication::exec();
    }
  }
  if (stopRequested_) return kExitStopped;
  return job_.state == JobState::kConverted ? kExitConverted : kExitFailed;
}

bool WorkerConversion::AddTask(const WorkerOrder& order) {
  job_.output = order.output;
  try {
    TaskRecords records =
        BuildTaskRecords(settings_.plan, settings_.output, order.inputPath, order.inputFormat, {});
    records.output.FileName = order.output.string();
    const NamedPipeCheck pipe(order.inputPath);
    if (pipe.WriterGone())
      return Refuse(PipeWriterGoneText(LocalInputName(records.input.FileName)));
    const TaskAdding adding = AddTaskWithOutput(converter_, records.input, records.output);
    // A signal ended the wait for an input that did not come: not started.
    if (adding.failure == TaskAdding::Failure::kInput && StopPending()) return SkipFile();
    if (!adding.Added()) return Refuse(adding.reason);
  } catch (const std::exception& error) {
    return Refuse(error.what());
  }
  return true;
}

bool WorkerConversion::Refuse(const std::string& reason) {
  job_.state = JobState::kFailed;
  job_.message = RefusalLine(job_.input, reason);
  job_.output.clear();
  reporter_.Refused(job_);
  return false;
}

bool WorkerConversion::SkipFile() {
  job_.state = JobState::kStopped;
  job_.message = kNotStartedMessage;
  reporter_.Ended(job_);
  return false;
}

void WorkerConversion::ConnectEvents() {
  converter_.OnLog = [this](int, TLogLevel level, const std::string& text) {
    // Exception texts (quiet) come again with the task's end.
    if (level == TLogLevel::llQuiet || level > settings_.logLevel) return;
    reporter_.Logged(&job_, level, text);
  };
  converter_.OnProgress = [this](int, int frameNumber, int fps, int currentDuration, float,
                                 float bitRate, int64_t currentSize, int totalOutputDuration) {
    job_.progress = {frameNumber, fps, currentDuration, totalOutputDuration, bitRate, currentSize};
    reporter_.Progressed(job_);
  };
  converter_.OnTerminate = [this](int task, bool finished, bool exception,
                                  const std::string& message) {
    if (task < 0) return QCoreApplication::exit(0);
    TaskEnded(task, finished, exception, message);
  };
}

void WorkerConversion::Start(const WorkerOrder& order) {
  converter_.Start(1);
  job_.state = JobState::kRunning;
  job_.started = Clock::now();
  reporter_.Started(job_);
  AbortWhenAsked(order);
}

void WorkerConversion::RequestStop() {
  if (stopRequested_) return;
  stopRequested_ = true;
  converter_.StopAll();
  if (job_.state == JobState::kRunning) {
    QTimer::singleShot(StopGrace(), [this] { EndWithoutTheConversion(); });
  }
}

void WorkerConversion::EndWithoutTheConversion() {
  if (job_.state != JobState::kRunning) return;
  job_.ended = Clock::now();
  job_.state = JobState::kStopped;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(StopGrace()).count();
  job_.message = "the conversion did not end within " + std::to_string(seconds) +
                 " s of the stop; its output was left unfinished";
  job_.output.clear();
  job_.outputSize = -1;
  reporter_.Ended(job_);
  std::cout.flush();
  std::fflush(nullptr);
  // The conversion's thread cannot be joined: destructors would wait for it.
  std::_Exit(kExitStopped);
}

bool WorkerConversion::StopPending() {
  if (ProcessStopRequested()) RequestStop();
  return stopRequested_;
}

void WorkerConversion::TaskEnded(int task, bool finished, bool exception,
                                 const std::string& message) {
  job_.ended = Clock::now();
  if (exception) {
    job_.state = JobState::kFailed;
    job_.message = OneLine(message).empty() ? "the conversion failed" : OneLine(message);
  } else if (finished) {
    job_.state = JobState::kConverted;
  } else if (stopRequested_) {
    job_.state = JobState::kStopped;
  } else if (!message.empty()) {
    job_.state = JobState::kIncomplete;
    job_.message = OneLine(message);
  } else {
    job_.state = JobState::kFailed;
    job_.message = "the conversion ended early";
  }
  // The engine wrote to a partial file, put in place only when the
  // conversion ended (a failure removed it): a name is reported only for a
  // file this conversion made, never for one another run or the user put
  // there.
  job_.warnings = converter_.Task(task).Warnings();
  const std::vector<std::string>& written = converter_.Task(task).WrittenOutputNames();
  if (written.empty() || written.front().empty()) {
    job_.output.clear();
    job_.outputSize = -1;
  } else {
    job_.output = WrittenOutput(job_.output, written.front());
    job_.outputSize = FileSizeByName(job_.output);
  }
  reporter_.Ended(job_);
}

}  // namespace ombrel::cli
