// The run: Start, Stop, Pause and Resume, and the component's log, progress
// and termination events, which keep the rows and the log up to date, close
// the run and hand each ending to the after-finish rules.
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>
#include <string_view>

#include "app/frm_main.h"
#include "app/job_list.h"
#include "app/row_texts.h"
#include "presets/after_finish_settings.h"

namespace ombrel {
namespace {

constexpr int kRunEndCheckMs = 50;

}  // namespace

void TfrmMain::StartRun() {
  if (RunActive() || mirrel_->TaskCount() == 0) return;
  mirrel_->SetLogLevel(TLogLevel::llInfo);
  mirrel_->SetThreadPriority(TConvertPriority::Lower);
  SetEnablingState(4);
  runPhase_ = RunPhase::Running;
  stoppedByUser_ = false;
  afterFinish_ = std::make_unique<AfterFinish>(ReadAfterFinishSettings(settings_.Settings),
                                               *afterFinishActions_,
                                               [this](const std::string& line) { Log(line); });
  mirrel_->Start(1);
}

void TfrmMain::StopRun() {
  SetEnablingState(5);
  stoppedByUser_ = true;
  mirrel_->StopAll();
}

void TfrmMain::PauseRun() {
  SetEnablingState(6);
  mirrel_->PauseAll();
}

void TfrmMain::ResumeRun() {
  SetEnablingState(7);
  mirrel_->ResumeAll();
}

void TfrmMain::StopRunAndWait() {
  if (!RunActive()) return;
  StopRun();
  // Inside the box of a failed task the run cannot end before the box is
  // closed; the component's destruction joins the tasks then.
  if (showingTaskFailure_ > 0) return;
  // Every task ends (a stopped one writes its trailer) and reports; the
  // run's last event ends the wait.
  QEventLoop loop;
  QTimer check;
  connect(&check, &QTimer::timeout, &loop, [this, &loop] {
    if (!RunActive()) loop.quit();
  });
  check.start(kRunEndCheckMs);
  if (RunActive()) loop.exec();
}

void TfrmMain::MirrelLog(int index, TLogLevel level, const std::string& message) {
  // One line per event: a line break the message ends with is dropped.
  std::string_view text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  Log("#" + std::to_string(index) + "." + std::to_string(static_cast<int>(level)) + ": " +
      std::string(text));
}

void TfrmMain::MirrelProgress(int index, int currentDurationMs, int64_t currentSize,
                              int totalOutputDurationMs) {
  const int row = jobs_->RowOfTask(index);
  if (row < 0) return;
  const QModelIndex first = jobs_->index(row, 0);
  vt_->selectionModel()->setCurrentIndex(
      first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  vt_->scrollTo(first);
  TAvcRec texts = jobs_->Row(row);
  texts.Progress = std::to_string(ProgressPercent(currentDurationMs, totalOutputDurationMs)) + "%";
  texts.CurrentTime = TimeText(currentDurationMs / 1000);
  texts.OutputSize = SizeText(currentSize);
  jobs_->SetRow(row, std::move(texts));
}

void TfrmMain::MirrelTerminate(int index, bool finished, bool exception,
                               const std::string& message) {
  if (index < 0) {
    SetEnablingState(8);
    runPhase_ = RunPhase::Ended;
    mirrel_->ClearTasks();
    if (afterFinish_) afterFinish_->RunEnded(stoppedByUser_);
    return;
  }
  const int row = jobs_->RowOfTask(index);
  NoteWrittenOutput(index, row);
  if (finished && row >= 0) {
    TAvcRec texts = jobs_->Row(row);
    texts.Progress = "100%";
    jobs_->SetRow(row, std::move(texts));
  }
  if (!exception && index < static_cast<int>(outputFiles_.size())) {
    outputFiles_[index].Done = true;
  }
  // An input that ended early (the log has how far the output got): not
  // finished, yet not stopped either.
  const bool incomplete = !finished && !exception && !message.empty();
  if (afterFinish_ && index < static_cast<int>(outputFiles_.size())) {
    TaskOutcome outcome = OutcomeOf(index, finished, exception);
    outcome.Incomplete = incomplete;
    afterFinish_->TaskEnded(outcome);
  }
  // The next task starts once the box is closed.
  if (exception) {
    ++showingTaskFailure_;
    ShowWarning(message);
    --showingTaskFailure_;
  }
}

void TfrmMain::NoteWrittenOutput(int index, int row) {
  if (index >= static_cast<int>(outputFiles_.size()) || index >= mirrel_->TaskCount()) return;
  const std::vector<std::string>& written = mirrel_->Task(index).WrittenOutputNames();
  if (written.empty() || written.front().empty()) return;
  const std::filesystem::path name(written.front());
  if (name == outputFiles_[index].File) return;
  outputFiles_[index].File = name;
  // A file of its own, beside the one that had the planned name.
  jobSources_[index].OutputExisted = false;
  if (row < 0) return;
  TAvcRec texts = jobs_->Row(row);
  texts.OutputFile = name.filename().string();
  jobs_->SetRow(row, std::move(texts));
}

TaskOutcome TfrmMain::OutcomeOf(int index, bool finished, bool exception) const {
  TaskOutcome outcome;
  outcome.Source = jobSources_.at(index).Source;
  outcome.Output = outputFiles_.at(index).File;
  outcome.Finished = finished;
  outcome.Exception = exception;
  outcome.OutputExistedBeforeRun = jobSources_.at(index).OutputExisted;
  return outcome;
}

}  // namespace ombrel
