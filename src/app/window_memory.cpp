// The window's size, the list's column widths and the folder files were
// last added from, kept between starts in the state folder ("window.ini").
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

#include "app/frm_main.h"

namespace ombrel {
namespace {

constexpr char kWindowFileName[] = "window.ini";
// The slash makes a group: the value is the key "folder" in the section "adding" of the file.
constexpr char kAddFolderKey[] = "adding/folder";

}  // namespace

void TfrmMain::RestoreWindowMemory() {
  // Without a state folder nothing is kept, and the window stays as it was built.
  if (settings_.State.empty()) return;
  const QSettings memory(QString::fromStdString((settings_.State / kWindowFileName).string()),
                         QSettings::IniFormat);
  const QSize size = memory.value("window/size").toSize();
  // A missing entry gives an invalid size and leaves the window alone. A stored 300x200 with a
  // minimum of 640x480 becomes 640x480.
  if (size.isValid()) resize(size.expandedTo(minimumSize()));
  const QByteArray columns = memory.value("window/columns").toByteArray();
  if (!columns.isEmpty()) vt_->header()->restoreState(columns);
}

void TfrmMain::SaveWindowMemory() const {
  if (settings_.State.empty()) return;
  // The values reach the file at the latest when this object is destroyed at the end of the
  // method.
  QSettings memory(QString::fromStdString((settings_.State / kWindowFileName).string()),
                   QSettings::IniFormat);
  memory.setValue("window/size", size());
  memory.setValue("window/columns", vt_->header()->saveState());
}

std::filesystem::path TfrmMain::RememberedAddFolder() const {
  if (settings_.State.empty()) return {};
  const QSettings memory(QString::fromStdString((settings_.State / kWindowFileName).string()),
                         QSettings::IniFormat);
  const std::filesystem::path folder = memory.value(kAddFolderKey).toString().toStdString();
  // Taking an error code keeps is_directory from throwing, for instance on a folder that may not
  // be looked into; the result is then an empty path.
  std::error_code error;
  // A folder gone since leaves the choice to the desktop.
  return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

void TfrmMain::RememberAddFolder(const std::filesystem::path& folder) {
  // An empty folder is ignored, so the one remembered before stays.
  if (settings_.State.empty() || folder.empty()) return;
  QSettings memory(QString::fromStdString((settings_.State / kWindowFileName).string()),
                   QSettings::IniFormat);
  memory.setValue(kAddFolderKey, QString::fromStdString(folder.string()));
}

}  // namespace ombrel
