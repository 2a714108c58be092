// A row's context menu: open its output or the output's folder, convert it
// again, take it off the list.
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <QUrl>

#include "app/frm_main.h"
#include "app/job_list.h"
#include "binding/path_exists.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

QUrl FileUrl(const fs::path& file) {
  return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// The folder the row's output is (or will be) in.
fs::path OutputFolder(const Job& job) {
  // OutputFile is set once a task is given or a file written; without it the planned name in the
  // options decides.
  const fs::path output = job.OutputFile.empty() ? fs::path(job.Output.FileName) : job.OutputFile;
  return output.parent_path();
}

}  // namespace

// Refills the one menu at each call, so the enabled states match the row as it is now. A row out
// of range gets the menu empty.
QMenu* TfrmMain::RowMenu(int row) {
  if (rowMenu_ == nullptr) {
    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName("pmRow");
  }
  rowMenu_->clear();
  if (row < 0 || row >= jobs_->RowCount()) return rowMenu_;
  const Job& job = jobs_->JobAt(row);
  const bool idle = !RunActive();
  // The action keeps the row's number, not the job, so OpenOutput, OpenOutputFolder and RetryRow
  // check the number against the list again when triggered.
  const auto add = [this, row](const char* name, const char* caption, bool enabled,
                               void (TfrmMain::*command)(int)) {
    QAction* action = rowMenu_->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, [this, row, command] { (this->*command)(row); });
  };
  add("actOpenOutput", "Open output", !job.OutputFile.empty() && PathExists(job.OutputFile),
      &TfrmMain::OpenOutput);
  add("actOpenFolder", "Open folder", PathExists(OutputFolder(job)), &TfrmMain::OpenOutputFolder);
  add("actShowRowLog", "Show log", true, &TfrmMain::ShowRowLog);
  rowMenu_->addSeparator();
  // Retry and Remove are barred during a run, whose tasks are tied to rows; a waiting row has
  // nothing to retry.
  add("actRetry", "Retry", idle && job.Status != JobStatus::Waiting, &TfrmMain::RetryRow);
  add("actRemoveRow", "Remove", idle, &TfrmMain::RemoveRow);
  return rowMenu_;
}

void TfrmMain::ShowRowMenu(const QPoint& position) {
  const QModelIndex index = vt_->indexAt(position);
  if (!index.isValid()) return;
  SelectRow(index.row());
  // The position is in the viewport's coordinates, as indexAt needs it, while popup wants screen
  // coordinates.
  RowMenu(index.row())->popup(vt_->viewport()->mapToGlobal(position));
}

void TfrmMain::OpenOutput(int row) {
  if (row < 0 || row >= jobs_->RowCount()) return;
  OpenUrl(FileUrl(jobs_->JobAt(row).OutputFile));
}

void TfrmMain::OpenOutputFolder(int row) {
  if (row < 0 || row >= jobs_->RowCount()) return;
  OpenUrl(FileUrl(OutputFolder(jobs_->JobAt(row))));
}

// Only puts the row back to Waiting and starts nothing; its progress texts stay until PrepareTasks
// clears them.
void TfrmMain::RetryRow(int row) {
  if (RunActive() || row < 0 || row >= jobs_->RowCount()) return;
  jobs_->Update(row, [](Job& job) {
    job.Status = JobStatus::Waiting;
    job.Reason.clear();
  });
  UpdateCommands();
}

}  // namespace ombrel
