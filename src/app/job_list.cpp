#include "app/job_list.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <array>

namespace ombrel {
namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
// Room beside a caption for the grid line and the resize handle.
constexpr int kCaptionSlack = 4;

constexpr std::array<JobColumnLayout, kJobColumnCount> kColumns{{
    {"Input File", 130, kLeft},
    {"Total Time", 65, kCentre},
    {"File Size", 75, kLeft},
    {"Output File", 140, kLeft},
    {"Progress", 58, kLeft},
    {"Current Time", 75, kCentre},
    {"File Size", 70, kLeft},
}};

// Draws a line along the right edge of every cell: the vertical grid lines.
class GridLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
  }
};

JobColumn ColumnAt(int section) { return static_cast<JobColumn>(section); }

bool IsColumn(int section) { return section >= 0 && section < kJobColumnCount; }

}  // namespace

const JobColumnLayout& LayoutOf(JobColumn column) {
  return kColumns.at(static_cast<std::size_t>(column));
}

JobListModel::JobListModel(QObject* parent) : QAbstractTableModel(parent) {}

int JobListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int JobListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kJobColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= RowCount() || !IsColumn(index.column())) return {};
  const JobColumn column = ColumnAt(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return QString::fromStdString(Row(index.row()).Text(column));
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

void JobListModel::Append(TAvcRec row) {
  beginInsertRows({}, RowCount(), RowCount());
  rows_.push_back(std::move(row));
  endInsertRows();
}

void JobListModel::Remove(int row) {
  if (row < 0 || row >= RowCount()) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void JobListModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void JobListModel::SetRow(int row, TAvcRec texts) {
  if (row < 0 || row >= RowCount()) return;
  rows_[row] = std::move(texts);
  emit dataChanged(index(row, 0), index(row, kJobColumnCount - 1));
}

int JobListModel::RowOfTask(int taskIndex) const {
  return taskIndex >= 0 && taskIndex < RowCount() ? taskIndex : -1;
}

void SetUpJobListView(QTreeView& view, JobListModel& model) {
  view.setModel(&model);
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
    view.setColumnWidth(section, std::max(layout.width, captionWidth + kCaptionSlack));
  }
}

}  // namespace ombrel
