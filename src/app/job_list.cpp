/*
 * Supplies the job table to a Qt tree view and sets that view up. One column table drives
 * captions, widths and alignments, and cell texts are read from the jobs on request, so nothing is
 * cached here. Changes go through the model's methods, which alter the jobs first and then tell
 * the view and the listeners of JobsChanged. Jobs are tied to tasks by TaskIndex, which has to be
 * renumbered when a task leaves.
 */
#include "app/job_list.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <string>

namespace ombrel {
namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
// Room beside a caption for the grid line and the resize handle.
constexpr int kCaptionSlack = 4;

// Indexed by the value of JobColumn, so the entries must stay in the order of that enum.
constexpr std::array<JobColumnLayout, kJobColumnCount> kColumns{{
    {"Input File", 130, kLeft},
    {"Total Time", 65, kCentre},
    {"Input Size", 75, kLeft},
    {"Output File", 140, kLeft},
    {"Progress", 58, kLeft},
    {"Current Time", 75, kCentre},
    {"Output Size", 70, kLeft},
    {"Status", 80, kLeft},
    {"Speed", 90, kLeft},
    {"Time Left", 65, kCentre},
}};

// Draws a line along the right edge of every cell: the vertical grid lines.
class GridLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The cell is painted first so that its background does not cover the line.
    QStyledItemDelegate::paint(painter, option, index);
    // The painter is shared with the cells drawn next, so the pen is put back afterwards.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
  }
};

JobColumn ColumnAt(int section) { return static_cast<JobColumn>(section); }

bool IsColumn(int section) { return section >= 0 && section < kJobColumnCount; }

// Status, speed and time left are taken from the job itself; the other columns come from its
// Texts.
std::string CellText(const Job& job, JobColumn column) {
  switch (column) {
    case JobColumn::Status: return StatusText(job.Status);
    case JobColumn::Speed: return job.SpeedText;
    case JobColumn::TimeLeft: return job.TimeLeftText;
    default: return job.Texts.Text(column);
  }
}

// A status's tip says why, when there is a reason.
std::string TipText(const Job& job, JobColumn column) {
  if (column == JobColumn::Status && !job.Reason.empty()) {
    return std::string(StatusText(job.Status)) + ": " + job.Reason;
  }
  return CellText(job, column);
}

}  // namespace

// A column outside the table throws std::out_of_range.
const JobColumnLayout& LayoutOf(JobColumn column) {
  return kColumns.at(static_cast<std::size_t>(column));
}

JobListModel::JobListModel(QObject* parent) : QAbstractTableModel(parent) {}

int JobListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : RowCount();
}

int JobListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kJobColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
  // Checked before JobAt and LayoutOf, which throw when out of range.
  if (!index.isValid() || index.row() >= RowCount() || !IsColumn(index.column())) return {};
  const JobColumn column = ColumnAt(index.column());
  const Job& job = JobAt(index.row());
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(CellText(job, column));
    case Qt::ToolTipRole: return QString::fromStdString(TipText(job, column));
    case Qt::TextAlignmentRole: return QVariant::fromValue(LayoutOf(column).alignment);
    default: return {};
  }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || !IsColumn(section)) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(LayoutOf(ColumnAt(section)).caption);
  return {};
}

Qt::ItemFlags JobListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void JobListModel::Append(Job job) {
  // Qt needs the new row's position before the vector grows: with 3 rows, first and last are both
  // 3.
  beginInsertRows({}, RowCount(), RowCount());
  // Replaces any Id the job came with. Ids start at 1, leaving 0 for "no row" in the log, and are
  // not reused after Remove or Clear.
  job.Id = nextId_++;
  jobs_.push_back(std::move(job));
  endInsertRows();
  emit JobsChanged();
}

void JobListModel::Remove(int row) {
  if (row < 0 || row >= RowCount()) return;
  beginRemoveRows({}, row, row);
  jobs_.erase(jobs_.begin() + row);
  endRemoveRows();
  emit JobsChanged();
}

void JobListModel::Clear() {
  beginResetModel();
  jobs_.clear();
  endResetModel();
  emit JobsChanged();
}

void JobListModel::Update(int row, const std::function<void(Job&)>& change) {
  if (row < 0 || row >= RowCount()) return;
  // The change comes before the signals, since the view reads the new values in answer to them.
  // The reference points into the vector, so the callback must not add or remove rows.
  change(jobs_[row]);
  emit dataChanged(index(row, 0), index(row, kJobColumnCount - 1));
  emit JobsChanged();
}

void JobListModel::UpdateAll(const std::function<void(Job&)>& change) {
  // With no rows the last index would be row -1; an empty list emits nothing.
  if (jobs_.empty()) return;
  for (Job& job : jobs_) change(job);
  emit dataChanged(index(0, 0), index(RowCount() - 1, kJobColumnCount - 1));
  emit JobsChanged();
}

int JobListModel::RowOfTask(int taskIndex) const {
  // Jobs without a task hold -1, so a search for -1 would wrongly match the first of them.
  if (taskIndex < 0) return -1;
  for (int row = 0; row < RowCount(); ++row) {
    if (jobs_[row].TaskIndex == taskIndex) return row;
  }
  return -1;
}

// With tasks 0, 1 and 2, removing 1 sets its job to -1, turns 2 into 1 and leaves 0 alone. No
// signal is emitted, as no cell shows TaskIndex.
void JobListModel::TaskRemoved(int taskIndex) {
  if (taskIndex < 0) return;
  for (Job& job : jobs_) {
    if (job.TaskIndex == taskIndex) {
      job.TaskIndex = -1;
    } else if (job.TaskIndex > taskIndex) {
      --job.TaskIndex;
    }
  }
}

void SetUpJobListView(QTreeView& view, JobListModel& model) {
  // Comes first: the header has no sections to size or move until the model is set.
  view.setModel(&model);
  // The view does not own its delegate; as its parent, it deletes it.
  view.setItemDelegate(new GridLineDelegate(&view));
  view.setRootIsDecorated(false);
  view.setItemsExpandable(false);
  view.setUniformRowHeights(true);
  view.setAllColumnsShowFocus(true);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setSortingEnabled(false);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QHeaderView& header = *view.header();
  header.setSortIndicatorShown(false);
  header.setSectionsClickable(false);
  header.setSectionsMovable(true);
  header.setStretchLastSection(false);
  header.setSectionResizeMode(QHeaderView::Interactive);
  // The tabled widths, widened where the desktop's font needs more room
  // for a caption.
  const int margins = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  for (int section = 0; section < kJobColumnCount; ++section) {
    const JobColumnLayout& layout = LayoutOf(ColumnAt(section));
    const int captionWidth =
        header.fontMetrics().horizontalAdvance(QString::fromLatin1(layout.caption)) + margins;
    // A tabled 65 stays for a caption needing 50 (54 with slack) but becomes 74 for one needing
    // 70.
    view.setColumnWidth(section, std::max(layout.width, captionWidth + kCaptionSlack));
  }
  // A row's status is seen first, beside its name, without scrolling.
  header.moveSection(header.visualIndex(static_cast<int>(JobColumn::Status)), 1);
}

}  // namespace ombrel
