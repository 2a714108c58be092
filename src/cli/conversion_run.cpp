/*
 * Probes files one after another on the calling thread, gives each an output name and hands the
 * planned ones to worker processes, a limited number at a time. Planning fills the job list, the
 * names in use and the queue of planned files; worker callbacks find their job by its index, so
 * jobs are appended and never removed or reordered. A worker's end frees its slot for the next
 * planned file, and the last end leaves the event loop. A stop settles the waiting files and asks
 * the workers to end. Run plans its whole list before a worker starts, while RunOpen takes files
 * during the loop.
 */
#include "cli/conversion_run.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <system_error>
#include <utility>

#include "binding/library_binding.h"
#include "cli/display_text.h"
#include "cli/existing_output.h"
#include "cli/stop_signals.h"
#include "component/stopped_output.h"
#include "media/local_files.h"
#include "media/process_stop.h"

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kWorkerEnded[] = "the conversion process ended unexpectedly: ";

// The file's options, with the output's name to be replaced at the end.
std::shared_ptr<const CommandLine> ReplacingLine(const CommandLine& line) {
  // Several files may share the line, so the change goes into a copy.
  CommandLine replacing = line;
  replacing.overwrite = true;
  return std::make_shared<const CommandLine>(std::move(replacing));
}

// Waiting and running are the two open states. Any other is a final result, which later events and
// the worker's end must not replace.
bool Ended(const FileJob& job) {
  return job.state != JobState::kWaiting && job.state != JobState::kRunning;
}

}  // namespace

// The limits read settings_, as the parameter has been moved from by then. This needs settings_ to
// stay declared before supervision_.
ConversionRun::ConversionRun(RunSettings settings, std::string program, RunReporter& reporter)
    : settings_(std::move(settings)),
      program_(std::move(program)),
      reporter_(reporter),
      supervision_(SupervisionLimitsFor(settings_.jobs)) {}

// Raises before the reporter hears of the run, so Began is told only once the libraries are
// loaded.
void ConversionRun::Begin() {
  if (!converter_.LoadLibraries(DefaultLibraryFolder(), true)) {
    throw RunSetupError(converter_.LastError());
  }
  converter_.SetLogLevel(settings_.logLevel);
  reporter_.Began();
}

void ConversionRun::RunUntilEnd() {
  // The loop is entered only when something is left to leave it: the end of a running worker, or
  // the stop of an open run. When all files were refused or skipped, exec would wait forever, and
  // an exit called before exec has no effect.
  if (running_ > 0 || (open_ && !stopRequested_)) {
    QObject::connect(&ticks_, &QTimer::timeout, [this] { reporter_.Tick(jobs_); });
    ticks_.start(kProgressIntervalMs);
    QCoreApplication::exec();
    ticks_.stop();
  }
  // A stop that came from Close(true) is a failure of the run, not an interruption.
  reporter_.Finished(jobs_, {.interrupted = stopRequested_ && !closedFailing_});
}

int ConversionRun::Run(const std::vector<RunFile>& files) {
  Begin();
  const StopSignals stopSignals([this](int) { RequestStop(); });
  jobs_.reserve(files.size());
  for (const RunFile& file : files) {
    // The remaining files still get a job each. With five files and a stop during the second,
    // files 3 to 5 go through SkipFile and the report covers all five.
    if (StopPending()) {
      SkipFile(file.input);
      continue;
    }
    AddFile(file);
    // A signal while files are added stops the adding.
    QCoreApplication::processEvents();
  }
  // StartWorkers looks at stopRequested_ alone; StopPending also notices a signal that came during
  // the last probe and whose callback has not run.
  if (!StopPending()) StartWorkers();
  RunUntilEnd();
  return ExitCode();
}

int ConversionRun::RunOpen(const std::function<void()>& opened) {
  Begin();
  // Set before opened runs, since Add may start workers there: the end of the last one must not
  // end a run that more files can come to.
  open_ = true;
  const StopSignals stopSignals([this](int) { RequestStop(); });
  opened();
  RunUntilEnd();
  return ExitCode();
}

void ConversionRun::Add(const RunFile& file) {
  if (StopPending()) return;
  AddFile(file);
  StartWorkers();
}

void ConversionRun::Close(bool failed) {
  // Kept even when a stop is already under way and RequestStop returns at once; a later
  // Close(false) does not clear it.
  closedFailing_ = closedFailing_ || failed;
  RequestStop();
}

// Appends exactly one job on every path: a planned one, or one that is already failed, skipped or
// stopped. The shared lists change only after the try block, so a file refused by an exception
// leaves no name, claim or queue entry behind.
void ConversionRun::AddFile(const RunFile& runFile) {
  const std::string& file = runFile.input;
  const RunSettings& settings = *runFile.settings;
  RunFile plannedFile = runFile;
  std::optional<OutputReservation> reservation;
  FileJob job;
  job.input = file;
  WorkerOrder order;
  order.input = file;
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
    order.inputPath = LocalFilePath(openedName).value_or(fs::path(openedName));
    order.inputFormat = probe.ForcedFormat();
    const int64_t duration = probe.GetFileInfo().Duration;
    probe.Close();
    // Microseconds to milliseconds: 12345678 gives 12345. Zero or a negative duration is kept as
    // -1.
    job.probedDurationMs = duration > 0 ? duration / 1000 : -1;
    OutputChoice output = settings.output;
    PlainOutputUse use = UseOfPlainOutput(settings, order);
    if (use.verdict == PlainOutputUse::Verdict::kSkipBeingMade)
      return SkipBeingMade(std::move(job));
    if (use.verdict == PlainOutputUse::Verdict::kSkipDone)
      return SkipDone(std::move(job), use.name);
    if (use.verdict == PlainOutputUse::Verdict::kReplaceStopped) {
      // What a stop left is replaced by a whole output.
      output.overwrite = true;
      // The worker takes its options from the line, so the leave to overwrite must be there too,
      // not only in the output choice used for naming here.
      plannedFile.line = ReplacingLine(*runFile.line);
    }
    reservation = std::move(use.reservation);
    const TaskRecords records =
        BuildTaskRecords(settings.plan, output, order.inputPath, order.inputFormat, namesInUse_);
    job.output = records.output.FileName;
    order.output = job.output;
  } catch (const std::exception& error) {
    return Refuse(std::move(job), error.what());
  }
  // jobs_.size() is the index this job is about to get, so the claim and the plan entry must be
  // stored before the job is appended.
  if (reservation) reservations_.emplace(jobs_.size(), std::move(*reservation));
  namesInUse_.push_back(job.output);
  planned_.push_back({jobs_.size(), std::move(order), std::move(plannedFile)});
  jobs_.push_back(std::move(job));
}

// With neither option set, the verdict stays kConvert and the name empty. Otherwise the claim
// comes first and the look at the disk second: a whole output means skip, one left by a stop means
// replace, and nothing there means convert.
ConversionRun::PlainOutputUse ConversionRun::UseOfPlainOutput(const RunSettings& settings,
                                                              const WorkerOrder& order) const {
  PlainOutputUse use;
  if (!settings.skipExisting && !settings.replaceStopped) return use;
  use.name = PlainOutputName(settings.plan, settings.output, order.inputPath, order.inputFormat);
  // Another file of this run goes there already: this run decides alone.
  const bool takenHere = std::ranges::find(namesInUse_, use.name) != namesInUse_.end();
  // A name this run has already planned is not claimed again, so that the run does not mistake its
  // own claim for that of another run.
  if (settings.skipExisting && !takenHere) {
    // Decided under the claim: of two runs started together on the file,
    // one converts it and the other skips it.
    use.reservation = OutputReservation::Take(use.name);
    if (!use.reservation) use.verdict = PlainOutputUse::Verdict::kSkipBeingMade;
  }
  if (use.verdict == PlainOutputUse::Verdict::kConvert) {
    if (settings.skipExisting && WholeOutputThere(use.name)) {
      use.verdict = PlainOutputUse::Verdict::kSkipDone;
    } else if (!takenHere && IsStoppedOutput(use.name)) {
      use.verdict = PlainOutputUse::Verdict::kReplaceStopped;
    }
  }
  return use;
}

// For a file that never reaches the plan. It is told through Refused instead of Ended, and names
// no output.
void ConversionRun::Refuse(FileJob job, const std::string& reason) {
  job.state = JobState::kFailed;
  job.message = RefusalLine(job.input, reason);
  job.output.clear();
  reporter_.Refused(job);
  jobs_.push_back(std::move(job));
}

void ConversionRun::SkipDone(FileJob job, const fs::path& output) {
  std::error_code error;
  // The error_code form does not throw when the file has gone in the meantime; the size is then
  // -1.
  const auto size = fs::file_size(output, error);
  job.state = JobState::kSkipped;
  job.message = kOutputThereMessage;
  job.output = output;
  job.outputSize = error ? -1 : static_cast<int64_t>(size);
  reporter_.Ended(job);
  jobs_.push_back(std::move(job));
}

void ConversionRun::SkipBeingMade(FileJob job) {
  job.state = JobState::kSkipped;
  job.message = kBeingMadeMessage;
  job.output.clear();
  reporter_.Ended(job);
  jobs_.push_back(std::move(job));
}

// The job is stopped with started unset, which is how ExitCode tells it from a conversion that was
// cut off.
void ConversionRun::SkipFile(const std::string& file) {
  FileJob job;
  job.input = file;
  job.state = JobState::kStopped;
  job.message = kNotStartedMessage;
  reporter_.Ended(job);
  jobs_.push_back(std::move(job));
}

// With two jobs and three planned files, the first two start and the third waits for WorkerEnded.
// A failed start leaves running_ as it is, so the loop goes on to the next file at once.
void ConversionRun::StartWorkers() {
  while (!stopRequested_ && running_ < settings_.jobs && nextPlanned_ < planned_.size()) {
    StartWorker(planned_[nextPlanned_++]);
  }
}

void ConversionRun::StartWorker(const PlannedFile& file) {
  const std::size_t index = file.job;
  FileJob& job = jobs_[index];
  try {
    // The callbacks keep the index, not a reference to the job: Add can grow jobs_ while the
    // worker runs, which may move its elements.
    workers_.push_back(std::make_unique<RunningWorker>(
        WorkerArguments(program_, *file.file.line, file.file.settings->plan.number, file.order),
        supervision_, [this, index](const WorkerEvent& event) { WorkerEventCame(index, event); },
        [this, index](const WorkerEnd& end) { WorkerEnded(index, end); }));
  } catch (const std::system_error& error) {
    // No WorkerEnded follows a failed start, so the claim is released and the result told here.
    reservations_.erase(index);
    job.state = JobState::kFailed;
    job.message = error.what();
    reporter_.Ended(job);
    return;
  }
  ++running_;
  if (settings_.logLevel >= TLogLevel::llDebug) {
    reporter_.Logged(&job, TLogLevel::llDebug,
                     "converting in process " + std::to_string(workers_.back()->Pid()));
  }
}

void ConversionRun::WorkerEventCame(std::size_t index, const WorkerEvent& event) {
  FileJob& job = jobs_[index];
  if (Ended(job)) return;
  switch (event.kind) {
    case WorkerEvent::Kind::kStart:
      job.state = JobState::kRunning;
      // Also marks that the conversion really began: ResultCame, WorkerEnded and ExitCode decide
      // by whether it is set.
      job.started = Clock::now();
      reporter_.Started(job);
      break;
    case WorkerEvent::Kind::kProgress:
      job.progress = event.progress;
      reporter_.Progressed(job);
      break;
    case WorkerEvent::Kind::kLog:
      if (event.level > settings_.logLevel) break;
      reporter_.Logged(event.ofFile ? &job : nullptr, event.level, event.message);
      break;
    case WorkerEvent::Kind::kResult: ResultCame(job, event); break;
    case WorkerEvent::Kind::kOther: break;
  }
}

void ConversionRun::ResultCame(FileJob& job, const WorkerEvent& event) {
  job.state = event.state;
  job.message = event.message;
  job.warnings = event.warnings;
  // Without an output the size in the event does not count, and the planned name stays as it is.
  job.outputSize = event.output ? event.size : -1;
  if (event.output) job.output = *event.output;
  // The worker could not open the file or create its output.
  if (!job.started && job.state == JobState::kFailed) {
    job.output.clear();
    return reporter_.Refused(job);
  }
  if (job.started) job.ended = Clock::now();
  reporter_.Ended(job);
}

void ConversionRun::WorkerEnded(std::size_t index, const WorkerEnd& end) {
  // Lowered first, so that StartWorkers below finds the slot free.
  --running_;
  // Whatever the worker made is under its name by now.
  reservations_.erase(index);
  FileJob& job = jobs_[index];
  if (settings_.logLevel >= TLogLevel::llDebug && end.peakResidentBytes > 0) {
    reporter_.Logged(&job, TLogLevel::llDebug,
                     "the conversion process kept at most " +
                         std::to_string(end.peakResidentBytes / 1'000'000) + " MB resident");
  }
  // The worker ended without a result, so the manner of its end decides. A reason in endedBecause
  // goes first, even during a stop. Then SIGTERM or SIGINT after a stop request counts as stopped,
  // while SIGSEGV at the same moment is a failure.
  if (!Ended(job)) {
    if (job.started) job.ended = Clock::now();
    job.outputSize = -1;
    job.workerSignal = end.signal;
    const bool stopSignal = end.signal == SIGTERM || end.signal == SIGINT;
    if (!end.endedBecause.empty()) {
      job.state = JobState::kFailed;
      job.message = end.endedBecause;
    } else if (stopRequested_ && stopSignal) {
      // Ended by the stop before it could catch it.
      job.state = JobState::kStopped;
      job.message = job.started ? "" : kNotStartedMessage;
    } else {
      job.state = JobState::kFailed;
      job.message = kWorkerEnded + EndText(end);
    }
    reporter_.Ended(job);
  }
  StartWorkers();
  // Checked after StartWorkers, which may have raised running_ again.
  if (running_ == 0 && (!open_ || stopRequested_)) QCoreApplication::exit(0);
}

// Reached from signals, StopPending and Close; only the first call acts. Waiting files get their
// result here because no worker will report them, and moving nextPlanned_ to the end leaves
// StartWorkers nothing to take.
void ConversionRun::RequestStop() {
  if (stopRequested_) return;
  stopRequested_ = true;
  for (const std::unique_ptr<RunningWorker>& worker : workers_) worker->RequestStop();
  // The files no worker has taken yet.
  for (; nextPlanned_ < planned_.size(); ++nextPlanned_) {
    reservations_.erase(planned_[nextPlanned_].job);
    FileJob& job = jobs_[planned_[nextPlanned_].job];
    job.state = JobState::kStopped;
    job.message = kNotStartedMessage;
    reporter_.Ended(job);
  }
  // With no worker running, no WorkerEnded will come to leave the loop.
  if (running_ == 0) QCoreApplication::exit(0);
}

bool ConversionRun::StopPending() {
  if (ProcessStopRequested()) RequestStop();
  return stopRequested_;
}

int ConversionRun::ExitCode() const {
  if (open_) {
    if (closedFailing_) return kExitFailed;
    // A watch stopped while idle, or with files only waiting, ends as kExitConverted; one
    // conversion cut off makes it kExitStopped.
    const bool endedConversion = std::ranges::any_of(
        jobs_, [](const FileJob& job) { return job.state == JobState::kStopped && job.started; });
    return endedConversion ? kExitStopped : kExitConverted;
  }
  // A stop outranks failed files: the counts matter only for a run that went to its end.
  if (stopRequested_) return kExitStopped;
  const JobCounts counts = CountJobs(jobs_);
  return counts.failed > 0 || counts.incomplete > 0 || counts.stopped > 0 ? kExitFailed
                                                                          : kExitConverted;
}

}  // namespace ombrel::cli
