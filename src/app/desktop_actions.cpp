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
#include <exception>
#include <system_error>

#include "binding/library_binding.h"
#include "probe/av_probe.h"

namespace ombrel {
namespace {

QString ToQString(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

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
                     call->deleteLater();
                   });
}

DesktopActions::DesktopActions(QWidget* dialogParent, LogLine log)
    : DesktopActions(dialogParent, log, [log] {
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
  if (countdown_) countdown_->close();
}

bool DesktopActions::OpensAsMedia(const std::filesystem::path& file) {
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
  return std::filesystem::remove(file, error) && !error;
}

bool DesktopActions::MoveToTrash(const std::filesystem::path& file) {
  return QFile::moveToTrash(ToQString(file));
}

void DesktopActions::OpenFolder(const std::filesystem::path& folder) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(folder)))) return;
  if (log_) log_("Could not open the output folder: " + folder.string());
}

void DesktopActions::PowerOffAfterCountdown() {
  if (countdown_) {
    countdown_->raise();
    countdown_->activateWindow();
    return;
  }
  countdown_ = new PowerOffCountdown(countdownLength_, powerOff_, dialogParent_);
  countdown_->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(countdown_, &QDialog::rejected, countdown_, [log = log_] {
    if (log) log("The power-off was cancelled.");
  });
  countdown_->show();
}

}  // namespace ombrel
