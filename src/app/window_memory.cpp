// The window's size and the list's column widths, kept between starts in
// the state folder ("window.ini").
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

#include "app/frm_main.h"

namespace ombrel {
namespace {

// Both methods below join this name to the same state folder, so changing it makes the saved
// layout go unread.
constexpr char kWindowFileName[] = "window.ini";

}  // namespace

// Without a state folder the size and columns stay as they are.
void TfrmMain::RestoreWindowMemory() {
  if (settings_.State.empty()) return;
  const QSettings memory(QString::fromStdString((settings_.State / kWindowFileName).string()),
                         QSettings::IniFormat);
  const QSize size = memory.value("window/size").toSize();
  // A missing entry gives an invalid size and is skipped. A saved 300x900 with a minimum of
  // 640x480 becomes 640x900.
  if (size.isValid()) resize(size.expandedTo(minimumSize()));
  const QByteArray columns = memory.value("window/columns").toByteArray();
  if (!columns.isEmpty()) vt_->header()->restoreState(columns);
}

void TfrmMain::SaveWindowMemory() const {
  if (settings_.State.empty()) return;
  // QSettings writes outstanding changes when it is destroyed at the end of this method.
  QSettings memory(QString::fromStdString((settings_.State / kWindowFileName).string()),
                   QSettings::IniFormat);
  memory.setValue("window/size", size());
  memory.setValue("window/columns", vt_->header()->saveState());
}

}  // namespace ombrel
