// The job list: one job per row, in the order added, shown in a tree view.
// Rows are never sorted. A job's task of the component is found through the
// job (TaskIndex), never through the row's position.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "app/job.h"

class QTreeView;

namespace ombrel {

class JobListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit JobListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int RowCount() const { return static_cast<int>(jobs_.size()); }
  const Job& JobAt(int row) const { return jobs_.at(row); }
  const TAvcRec& Row(int row) const { return jobs_.at(row).Texts; }
  // Adds a row; its job gets an Id of its own.
  void Append(Job job);
  void Remove(int row);
  void Clear();
  // Changes the job of a row and redraws it.
  void Update(int row, const std::function<void(Job&)>& change);
  // Changes every job and redraws the list.
  void UpdateAll(const std::function<void(Job&)>& change);

  // The row whose job has the task at position taskIndex; -1 when there is
  // none.
  int RowOfTask(int taskIndex) const;
  // The component's task at position taskIndex left the list: later tasks
  // moved up.
  void TaskRemoved(int taskIndex);

 signals:
  // Rows were added, removed or changed in what is saved of them.
  void JobsChanged();

 private:
  std::vector<Job> jobs_;
  uint64_t nextId_ = 1;
};

// Column captions, widths in pixels and alignments.
struct JobColumnLayout {
  const char* caption;
  int width;
  Qt::Alignment alignment;
};
const JobColumnLayout& LayoutOf(JobColumn column);

// Shows model in view as the job list: the columns' widths, a header with
// resizable and movable columns and no sorting, full-row single selection,
// vertical grid lines, no editing.
void SetUpJobListView(QTreeView& view, JobListModel& model);

}  // namespace ombrel
