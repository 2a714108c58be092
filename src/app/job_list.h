// The job list: one row per task of the component, in task order, shown in
// a tree view with seven fixed columns. Rows are never sorted, so row i is
// always task i.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "app/avc_rec.h"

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

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TAvcRec& Row(int row) const { return rows_.at(row); }
  void Append(TAvcRec row);
  void Remove(int row);
  void Clear();
  // Replaces the texts of a row and redraws it.
  void SetRow(int row, TAvcRec texts);

  // The row showing task position taskIndex; -1 when there is none.
  int RowOfTask(int taskIndex) const;

 private:
  std::vector<TAvcRec> rows_;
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
