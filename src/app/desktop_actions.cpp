/*
 * Carries out the after-finish actions on the desktop: files through the standard library and Qt,
 * folders through the desktop's own opener, power-off through logind on the system bus. File
 * actions answer with true or false instead of throwing file system errors, so the caller can log
 * and go on. The power-off passes through a countdown dialog first, and its request is
 * asynchronous, so failures come back through a callback.
 */
#include "app/desktop_actions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>

#include "binding/library_binding.h"
#include "probe/av_probe.h"

namespace ombrel {
namespace {

QString ToQString(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

std::optional<std::filesystem::path> AbsoluteFolderOf(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset, empty or relative value counts as none; a relative one would put the trash under the
  // working folder.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// The user's home trash, where every freedesktop desktop keeps it:
// $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash; none without either.
std::optional<std::filesystem::path> HomeTrash() {
  if (auto data = AbsoluteFolderOf("XDG_DATA_HOME")) return *data / "Trash";
  if (auto home = AbsoluteFolderOf("HOME")) return *home / ".local" / "share" / "Trash";
  return std::nullopt;
}

// Makes the home trash's two folders, readable by the user alone, where
// they are missing; false when they cannot be made.
bool MakeHomeTrash(const std::filesystem::path& trash) {
  namespace fs = std::filesystem;
  for (const char* part : {"files", "info"}) {
    std::error_code error;
    const fs::path folder = trash / part;
    // A folder that is already there keeps the permissions the user gave it.
    if (fs::is_directory(folder, error)) continue;
    fs::create_directories(folder, error);
    if (error) return false;
    // create_directories gives new folders the default permissions, so both the trash and its new
    // subfolder are narrowed to the owner afterwards.
    fs::permissions(trash, fs::perms::owner_all, error);
    fs::permissions(folder, fs::perms::owner_all, error);
  }
  return true;
}

}  // namespace

// failed may be called before this returns, when the session manager cannot be reached, or later
// from the event loop, when it refuses the request. It must therefore not rely on the caller's
// locals.
void RequestPowerOff(std::function<void(const std::string&)> failed) {
  QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", QDBusConnection::systemBus());
  if (!manager.isValid()) {
    failed(manager.lastError().message().toStdString());
    return;
  }
  // Asynchronous: with interactive true the session manager may wait for the
  // user to authenticate, and the window must keep answering meanwhile.
  auto* watcher = new QDBusPendingCallWatcher(manager.asyncCall("PowerOff", true),
                                              QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [failed = std::move(failed)](QDBusPendingCallWatcher* call) {
                     const QDBusPendingReply<> reply = *call;
                     if (reply.isError()) failed(reply.error().message().toStdString());
                     // Deleted later rather than now, because the watcher is still emitting the
                     // signal that runs this code.
                     call->deleteLater();
                   });
}

DesktopActions::DesktopActions(QWidget* dialogParent, LogLine log)
    : DesktopActions(dialogParent, log, [log] {
        // The callback holds its own copy of log and not this object, since the reply may come
        // after the object is gone.
        RequestPowerOff([log](const std::string& message) {
          if (log) log("Could not power off the computer: " + message);
        });
      }) {}

DesktopActions::DesktopActions(QWidget* dialogParent, LogLine log, PowerOffAction powerOff,
                               std::chrono::milliseconds countdown)
    : dialogParent_(dialogParent),
      log_(std::move(log)),
      powerOff_(std::move(powerOff)),
      countdownLength_(countdown) {}

DesktopActions::~DesktopActions() {
  // An open countdown is closed along with the object that started it.
  if (countdown_) countdown_->close();
}

bool DesktopActions::OpensAsMedia(const std::filesystem::path& file) {
  // Probing needs the bound libraries. Without them the answer is false, which makes AfterFinish
  // keep the source.
  if (!MediaLibrariesBound()) return false;
  try {
    TAVProbe probe;
    return probe.LoadFile(file.string());
  } catch (const std::exception&) {
    return false;
  }
}

bool DesktopActions::RemoveFile(const std::filesystem::path& file) {
  std::error_code error;
  // remove returns false without an error when the file does not exist, so a file already gone
  // also counts as not removed.
  return std::filesystem::remove(file, error) && !error;
}

bool DesktopActions::MoveToTrash(const std::filesystem::path& file) {
  // Without a trash of the user's the file stays where it is: it never
  // goes into folders made elsewhere (the working folder).
  const std::optional<std::filesystem::path> trash = HomeTrash();
  // Checked before Qt is asked, so that the move starts only when the home trash exists or could
  // be made.
  if (!trash || !MakeHomeTrash(*trash)) {
    if (log_) {
      log_("The source stays: there is no trash to move it to (" +
           (trash ? trash->string() : std::string("neither XDG_DATA_HOME nor HOME is set")) +
           "): " + file.string());
    }
    return false;
  }
  return QFile::moveToTrash(ToQString(file));
}

void DesktopActions::OpenFolder(const std::filesystem::path& folder) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(folder)))) return;
  if (log_) log_("Could not open the output folder: " + folder.string());
}

void DesktopActions::PowerOffAfterCountdown() {
  // A second request brings the running countdown to the front; it neither restarts it nor opens
  // another.
  if (countdown_) {
    countdown_->raise();
    countdown_->activateWindow();
    return;
  }
  countdown_ = new PowerOffCountdown(countdownLength_, powerOff_, dialogParent_);
  // show returns at once, so no local scope can own the dialog; it deletes itself when closed.
  countdown_->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog is the connection's context and log is copied, so the handler does not depend on
  // this object.
  QObject::connect(countdown_, &QDialog::rejected, countdown_, [log = log_] {
    if (log) log("The power-off was cancelled.");
  });
  countdown_->show();
}

}  // namespace ombrel
