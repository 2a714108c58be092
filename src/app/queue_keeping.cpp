// The job list kept between starts: read back when the window is made,
// saved (coalesced, at most once a second) after every change and at once
// when a run ends or the window goes.
#include <QTimer>
#include <QTreeView>

#include "app/frm_main.h"
#include "app/job_list.h"
#include "app/saved_queue.h"
#include "engine/opening/partial_file.h"

namespace ombrel {
namespace {

constexpr int kSaveDelayMs = 1000;

}  // namespace

void TfrmMain::RestoreQueue() {
  queueSaving_ = new QTimer(this);
  queueSaving_->setSingleShot(true);
  queueSaving_->setInterval(kSaveDelayMs);
  connect(queueSaving_, &QTimer::timeout, this, [this] { SaveQueueNow(); });
  if (settings_.State.empty()) return;
  const std::filesystem::path file = settings_.State / kSavedQueueFileName;
  LoadedQueue loaded = LoadQueue(file);
  if (!loaded.problem.empty()) {
    Log("***The saved list of files was ignored: " + loaded.problem + ": " + file.string());
  }
  // What the conversions that were running had written is left over.
  for (const std::filesystem::path& folder : loaded.interruptedFolders) {
    RemoveDeadPartialFiles(folder);
  }
  for (Job& job : loaded.jobs) jobs_->Append(std::move(job));
  if (jobs_->RowCount() > 0) vt_->show();
  connect(jobs_, &JobListModel::JobsChanged, this, [this] { SaveQueueSoon(); });
}

void TfrmMain::SaveQueueSoon() {
  if (queueSaving_ != nullptr && !queueSaving_->isActive()) queueSaving_->start();
}

void TfrmMain::SaveQueueNow() {
  if (queueSaving_ != nullptr) queueSaving_->stop();
  if (settings_.State.empty()) return;
  std::vector<Job> jobs;
  jobs.reserve(jobs_->RowCount());
  for (int row = 0; row < jobs_->RowCount(); ++row) jobs.push_back(jobs_->JobAt(row));
  std::string error;
  if (!SaveQueue(settings_.State / kSavedQueueFileName, jobs, error)) {
    Log("***The list of files cannot be saved: " + error);
  }
}

}  // namespace ombrel
