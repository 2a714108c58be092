// The run: Start, Stop, Pause and Resume, and the component's log, progress
// and termination events, which keep the rows, the status line and the log
// up to date, close the run and hand each ending to the after-finish rules.
// A failure marks its row and the run goes on: nothing here waits for the
// user while a run is active.
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <string_view>

#include "app/freed_memory.h"
#include "app/frm_main.h"
#include "app/job_list.h"
#include "app/row_texts.h"
#include "binding/path_exists.h"
#include "component/stopped_output.h"
#include "component/task_adding.h"
#include "presets/after_finish_settings.h"
#include "presets/run_settings.h"
#include "presets/task_option_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// How often StopRunAndWait looks whether the run has ended.
constexpr int kRunEndCheckMs = 50;

int64_t DurationMs(const Job& job) { return job.DurationUs / 1000; }

// Media time a row of the run has behind it: all of it once it ended.
int64_t ConvertedMs(const Job& job) {
  // An ended row counts whole even if it failed or was stopped: one that failed at 20 s of 60 s
  // adds 60000, so the run's percentage can still reach 100.
  if (Active(job.Status) || job.Status == JobStatus::Waiting) return job.DoneMs;
  return DurationMs(job);
}

void ClearRunTexts(Job& job) {
  job.SpeedText.clear();
  job.TimeLeftText.clear();
}

}  // namespace

// Chooses the rows of the run, wipes what an earlier run left in them and gives each a task.
// Returns how many have one; a row that GiveTask marks as failed stays in the run but is not
// counted.
int TfrmMain::PrepareTasks() {
  int converted = 0;
  for (int row = 0; row < jobs_->RowCount(); ++row) {
    // Read before the update below, which overwrites the status it depends on.
    const bool starts = StartConverts(jobs_->JobAt(row).Status);
    jobs_->Update(row, [&](Job& job) {
      // Set for every row, so rows left out drop the mark of an earlier run; totals and RunSummary
      // count marked rows only.
      job.InRun = starts;
      if (!starts) return;
      job.Status = JobStatus::Waiting;
      job.Reason.clear();
      job.DoneMs = 0;
      job.Speed = ConversionSpeed();
      job.Texts.Progress.clear();
      job.Texts.CurrentTime.clear();
      job.Texts.OutputSize.clear();
      ClearRunTexts(job);
    });
    // A row that still holds a task keeps it; GiveTask is called only for a negative TaskIndex,
    // which is what EndRun leaves behind.
    if (starts && (jobs_->JobAt(row).TaskIndex >= 0 || GiveTask(row))) ++converted;
  }
  return converted;
}

bool TfrmMain::GiveTask(int row) {
  const Job& job = jobs_->JobAt(row);
  TInputOptions input = job.Input;
  TOutputOptions output = job.Output;
  const bool outputExisted = PathExists(output.FileName);
  // What a stop of an earlier run left under the name is replaced by the
  // whole output.
  if (IsStoppedOutput(output.FileName)) AllowReplacing(output);
  TaskAdding adding;
  try {
    adding = AddTaskWithOutput(*mirrel_, input, output);
  } catch (const std::exception& error) {
    adding.failure = TaskAdding::Failure::kInput;
    adding.reason = error.what();
  }
  if (!adding.Added()) {
    Log("***" + job.Source.filename().string() + ": " + adding.reason, job.Id);
    jobs_->Update(row, [&](Job& failed) {
      failed.Status = JobStatus::Failed;
      failed.Reason = adding.reason;
    });
    return false;
  }
  jobs_->Update(row, [&](Job& given) {
    given.TaskIndex = adding.position;
    given.OutputExisted = outputExisted;
    given.OutputFile = given.Output.FileName;
  });
  return true;
}

void TfrmMain::StartRun() {
  if (RunActive()) return;
  // The rows of a list read back at the start have no task yet, and no
  // file was added to bind the libraries for them.
  if (!BindLibraries()) return;
  if (!settings_.State.empty()) runLog_.Open(settings_.State / "logs");
  runFileCount_ = PrepareTasks();
  if (runFileCount_ == 0) {
    // Every row to convert failed before it started.
    const std::string summary = RunSummary();
    Log("***" + summary);
    runLog_.Close();
    statusLine_->setText(QString::fromStdString(summary));
    return UpdateCommands();
  }
  mirrel_->SetLogLevel(TLogLevel::llInfo);
  mirrel_->SetThreadPriority(TConvertPriority::Lower);
  runPhase_ = RunPhase::Running;
  stoppedByUser_ = false;
  runSpeed_ = ConversionSpeed();
  runSpeed_.Begin(clock_());
  afterFinish_ = std::make_unique<AfterFinish>(ReadAfterFinishSettings(settings_.Settings),
                                               *afterFinishActions_,
                                               [this](const std::string& line) { Log(line); });
  UpdateCommands();
  KeepAwake();
  ShowRunProgress();
  // The list keeps the focus: the keys of the run (Pause, Stop) work there.
  vt_->setFocus();
  mirrel_->Start(ReadRunSettings(settings_.Settings).FilesAtOnce);
}

// Only asks for the stop. The phase stays Stopping until the terminate event with a negative index
// reaches EndRun, which passes stoppedByUser_ on to the after-finish rules.
void TfrmMain::StopRun() {
  if (!RunActive()) return;
  runPhase_ = RunPhase::Stopping;
  stoppedByUser_ = true;
  UpdateCommands();
  mirrel_->StopAll();
}

// Takes one clock reading for the run and all its rows, so their speeds leave out the same gap.
// Waiting rows keep their status, and the phase changes before PauseAll so that later events see
// it.
void TfrmMain::PauseRun() {
  if (runPhase_ != RunPhase::Running) return;
  runPhase_ = RunPhase::Paused;
  const int64_t now = clock_();
  runSpeed_.Pause(now);
  jobs_->UpdateAll([now](Job& job) {
    if (job.Status != JobStatus::Converting) return;
    job.Status = JobStatus::Paused;
    job.Speed.Pause(now);
    ClearRunTexts(job);
  });
  UpdateCommands();
  ShowRunProgress();
  // A paused run may let the machine sleep.
  session_->AllowSleep();
  mirrel_->PauseAll();
}

// Undoes PauseRun with one clock reading again. A row first heard of during the pause was marked
// Paused without starting its clock, so Begin here is its first.
void TfrmMain::ResumeRun() {
  if (runPhase_ != RunPhase::Paused) return;
  runPhase_ = RunPhase::Running;
  const int64_t now = clock_();
  runSpeed_.Begin(now);
  jobs_->UpdateAll([now](Job& job) {
    if (job.Status != JobStatus::Paused) return;
    job.Status = JobStatus::Converting;
    job.Speed.Begin(now);
  });
  UpdateCommands();
  KeepAwake();
  ShowRunProgress();
  mirrel_->ResumeAll();
}

// Runs a nested event loop, so the window goes on handling events, user input included, until
// EndRun has set Idle. Callers must expect the rows to have changed on return.
void TfrmMain::StopRunAndWait() {
  if (!RunActive()) return;
  StopRun();
  // Every task ends (a stopped one writes its trailer) and reports; the
  // run's last event ends the wait.
  QEventLoop loop;
  QTimer check;
  connect(&check, &QTimer::timeout, &loop, [this, &loop] {
    if (!RunActive()) loop.quit();
  });
  check.start(kRunEndCheckMs);
  // The run may already have ended inside StopRun; then there is nothing to wait for.
  if (RunActive()) loop.exec();
}

void TfrmMain::KeepAwake() {
  session_->KeepAwake("Converting " + std::to_string(runFileCount_) +
                      (runFileCount_ == 1 ? " file" : " files"));
}

// The first log or progress event of a task moves its row on from Waiting. Rows in another state
// are left alone, so a late event cannot revive an ended one, and -1 for no row is accepted.
void TfrmMain::MarkConverting(int row) {
  if (row < 0 || jobs_->JobAt(row).Status != JobStatus::Waiting) return;
  const bool paused = runPhase_ == RunPhase::Paused;
  const int64_t now = clock_();
  jobs_->Update(row, [&](Job& job) {
    job.Status = paused ? JobStatus::Paused : JobStatus::Converting;
    // While paused the clock stays off; ResumeRun starts it.
    if (!paused) job.Speed.Begin(now);
  });
}

void TfrmMain::MirrelLog(int index, TLogLevel level, const std::string& message) {
  // One line per event: a line break the message ends with is dropped.
  std::string_view text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const int row = jobs_->RowOfTask(index);
  // A message "text" from task 2 with level value 3 becomes "#2.3: text". Without a row it is
  // logged under 0, the log pane's value for lines of no row.
  Log("#" + std::to_string(index) + "." + std::to_string(static_cast<int>(level)) + ": " +
          std::string(text),
      row >= 0 ? jobs_->JobAt(row).Id : 0);
  if (RunActive()) MarkConverting(row);
}

void TfrmMain::MirrelProgress(int index, int fps, int currentDurationMs, int64_t currentSize,
                              int totalOutputDurationMs) {
  const int row = jobs_->RowOfTask(index);
  if (row < 0) return;
  MarkConverting(row);
  const QModelIndex first = jobs_->index(row, 0);
  // The selection follows the row that reported last and scrolls it into view.
  vt_->selectionModel()->setCurrentIndex(
      first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  vt_->scrollTo(first);
  const int64_t now = clock_();
  jobs_->Update(row, [&](Job& job) {
    job.Texts.Progress =
        std::to_string(ProgressPercent(currentDurationMs, totalOutputDurationMs)) + "%";
    job.Texts.CurrentTime = TimeText(currentDurationMs / 1000);
    job.Texts.OutputSize = SizeText(currentSize);
    job.DoneMs = std::max<int64_t>(0, currentDurationMs);
    // A report that arrives during a pause still updates the texts above, but must not feed the
    // speed, whose clock is stopped.
    if (job.Status != JobStatus::Converting) return;
    // Reported before Speed and SecondsFor are asked, so both take this report into account.
    job.Speed.Report(now, job.DoneMs);
    const std::string speed = SpeedText(job.Speed.Speed());
    job.SpeedText = speed.empty() ? std::string() : speed + ", " + std::to_string(fps) + " fps";
    // When the component gives no total, the source's own duration stands in for it.
    const int64_t totalMs = totalOutputDurationMs > 0 ? totalOutputDurationMs : DurationMs(job);
    const std::optional<int64_t> left = job.Speed.SecondsFor(totalMs - job.DoneMs);
    // At least 1, because TimeText returns an empty text for 0: an estimate of 0 shows as
    // "0:00:01".
    job.TimeLeftText = left ? TimeText(std::max<int64_t>(1, *left)) : std::string();
  });
  // The run's speed is measured over all its rows together: one ended row of 60000 ms and one at
  // 15000 ms report 75000.
  int64_t convertedMs = 0;
  for (int other = 0; other < jobs_->RowCount(); ++other) {
    const Job& job = jobs_->JobAt(other);
    if (job.InRun) convertedMs += ConvertedMs(job);
  }
  if (runPhase_ == RunPhase::Running) runSpeed_.Report(now, convertedMs);
  ShowRunProgress();
}

void TfrmMain::MirrelTerminate(int index, bool finished, bool exception,
                               const std::string& message) {
  if (index < 0) {
    EndRun();
  } else {
    EndTask(index, finished, exception, message);
  }
  // The ended task's engine has freed what it used: the next file starts
  // from the window's own size, not from this one's peak.
  ReturnFreedMemory();
}

// The order of the tests decides: an exception outranks finished, and a message means Incomplete
// only when the task did not finish. With neither, a task that had started is Stopped and one that
// had not is Skipped.
JobStatus TfrmMain::EndingStatus(int index, bool finished, bool exception,
                                 const std::string& message) const {
  if (exception) return JobStatus::Failed;
  if (finished) return JobStatus::Done;
  // An input that ended early (the message says how far the output got).
  if (!message.empty()) return JobStatus::Incomplete;
  // The count is checked first, so an index past the tasks is never looked up and gives Skipped.
  const bool started = index < mirrel_->TaskCount() && mirrel_->Task(index).Started();
  return started ? JobStatus::Stopped : JobStatus::Skipped;
}

// The first name the task wrote, or an empty path when it wrote none or is not among the tasks.
std::filesystem::path TfrmMain::WrittenOutput(int index) const {
  if (index >= mirrel_->TaskCount()) return {};
  const std::vector<std::string>& written = mirrel_->Task(index).WrittenOutputNames();
  if (written.empty()) return {};
  return written.front();
}

std::string TfrmMain::WarningsText(int index) const {
  if (index >= mirrel_->TaskCount()) return {};
  std::string text;
  for (const std::string& warning : mirrel_->Task(index).Warnings()) {
    text += (text.empty() ? "" : "; ") + warning;
  }
  return text;
}

void TfrmMain::EndTask(int index, bool finished, bool exception, const std::string& message) {
  const int row = jobs_->RowOfTask(index);
  if (row < 0) return;
  const JobStatus status = EndingStatus(index, finished, exception, message);
  const fs::path written = WrittenOutput(index);
  const Job& ended = jobs_->JobAt(row);
  TaskOutcome outcome;
  outcome.Source = ended.Source;
  outcome.Output = written.empty() ? ended.OutputFile : written;
  outcome.Finished = finished;
  outcome.Exception = exception;
  outcome.Incomplete = status == JobStatus::Incomplete;
  // A file of its own beside the one that had the planned name is not the
  // file that was there.
  outcome.OutputExistedBeforeRun =
      ended.OutputExisted && (written.empty() || written == ended.OutputFile);
  if (status == JobStatus::Failed || status == JobStatus::Incomplete) {
    Log("***" + ended.Source.filename().string() + ": " + StatusText(status) + ": " + message,
        ended.Id);
  }
  // What the output does not keep was logged as it came; the row keeps it.
  const std::string warnings = WarningsText(index);
  if (status == JobStatus::Done && !warnings.empty()) {
    Log("***" + ended.Source.filename().string() + ": " + StatusText(status) + " with warnings",
        ended.Id);
  }
  if (afterFinish_) afterFinish_->TaskEnded(outcome);
  // Only an output that exists (was put in place and not deleted since) is
  // shown as one.
  const bool outputExists = !written.empty() && PathExists(written);
  jobs_->Update(row, [&](Job& job) {
    job.Status = status;
    job.Reason = status == JobStatus::Failed || status == JobStatus::Incomplete ? message : "";
    if (status == JobStatus::Done) job.Reason = warnings;
    if (finished) job.Texts.Progress = "100%";
    if (status == JobStatus::Done) job.DoneMs = DurationMs(job);
    job.OutputFile = outputExists ? written : fs::path();
    if (!written.empty()) job.Texts.OutputFile = written.filename().string();
    if (!outputExists) job.Texts.OutputSize.clear();
    ClearRunTexts(job);
  });
  ShowRunProgress();
}

void TfrmMain::EndRun() {
  runPhase_ = RunPhase::Idle;
  mirrel_->ClearTasks();
  jobs_->UpdateAll([](Job& job) {
    job.TaskIndex = -1;
    // A row whose end was never reported did not finish.
    if (Active(job.Status)) job.Status = JobStatus::Stopped;
    ClearRunTexts(job);
  });
  if (afterFinish_) afterFinish_->RunEnded(stoppedByUser_);
  const std::string summary = RunSummary();
  Log("***" + summary);
  runLog_.Close();
  statusLine_->setText(QString::fromStdString(summary));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  session_->AllowSleep();
  session_->ShowProgress(std::nullopt);
  if (!closingWithoutQuestions_) session_->Notify(kApplicationTitle, summary);
  UpdateCommands();
  SaveQueueNow();
}

void TfrmMain::ShowRunProgress() {
  if (!RunActive()) return;
  int64_t totalMs = 0;
  int64_t convertedMs = 0;
  int rows = 0;
  int ended = 0;
  for (int row = 0; row < jobs_->RowCount(); ++row) {
    const Job& job = jobs_->JobAt(row);
    if (!job.InRun) continue;
    ++rows;
    if (!Active(job.Status) && job.Status != JobStatus::Waiting) ++ended;
    totalMs += DurationMs(job);
    convertedMs += ConvertedMs(job);
  }
  const int percent = ProgressPercent(convertedMs, totalMs);
  QString text = runPhase_ == RunPhase::Paused ? QString("Paused")
                 : runPhase_ == RunPhase::Stopping
                     ? QString("Stopping")
                     : QString("Converting %1 of %2").arg(std::min(ended + 1, rows)).arg(rows);
  text += QString(" \u2013 %1 %").arg(percent);
  const std::optional<int64_t> left = runSpeed_.SecondsFor(totalMs - convertedMs);
  if (runPhase_ == RunPhase::Running && left) {
    text += QString(" \u2013 %1 left")
                .arg(QString::fromStdString(TimeText(std::max<int64_t>(1, *left))));
  }
  statusLine_->setText(text);
  setWindowTitle(
      QString("%1 % \u2013 %2").arg(percent).arg(QString::fromLatin1(kApplicationTitle)));
  session_->ShowProgress(static_cast<double>(percent) / 100.0);
}

// Counts the run's rows by ending, as in "3 converted, 1 failed". The converted count appears even
// when it is 0, the others only above 0, and rows still waiting are not mentioned.
std::string TfrmMain::RunSummary() const {
  int done = 0;
  int incomplete = 0;
  int failed = 0;
  int stopped = 0;
  int skipped = 0;
  for (int row = 0; row < jobs_->RowCount(); ++row) {
    const Job& job = jobs_->JobAt(row);
    if (!job.InRun) continue;
    switch (job.Status) {
      case JobStatus::Done: ++done; break;
      case JobStatus::Incomplete: ++incomplete; break;
      case JobStatus::Failed: ++failed; break;
      case JobStatus::Stopped: ++stopped; break;
      case JobStatus::Skipped: ++skipped; break;
      default: break;
    }
  }
  std::string summary = std::to_string(done) + " converted";
  const std::pair<int, const char*> others[] = {
      {incomplete, "incomplete"}, {failed, "failed"}, {stopped, "stopped"}, {skipped, "skipped"}};
  for (const auto& [count, what] : others) {
    if (count > 0) summary += ", " + std::to_string(count) + " " + what;
  }
  return summary;
}

}  // namespace ombrel
