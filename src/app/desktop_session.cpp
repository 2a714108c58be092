#include "app/desktop_session.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QVariantMap>

namespace ombrel {
namespace {

constexpr char kLauncherUri[] = "application://ombrel.desktop";
constexpr char kLauncherPath[] = "/com/canonical/unity/launcherentry/ombrel";

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DBusDesktopSession::DBusDesktopSession() = default;

DBusDesktopSession::~DBusDesktopSession() {
  AllowSleep();
  ShowProgress(std::nullopt);
}

void DBusDesktopSession::KeepAwake(const std::string& why) {
  QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", QDBusConnection::systemBus());
  if (!manager.isValid()) return;
  const QDBusReply<QDBusUnixFileDescriptor> lock = manager.call(
      "Inhibit", "sleep", QGuiApplication::applicationDisplayName(), Text(why), "block");
  if (!lock.isValid() || !lock.value().isValid()) return;
  // The new lock first, then the old one goes: never a moment without.
  const int held = ::dup(lock.value().fileDescriptor());
  AllowSleep();
  inhibitor_ = held;
}

void DBusDesktopSession::AllowSleep() {
  if (inhibitor_ >= 0) ::close(inhibitor_);
  inhibitor_ = -1;
}

void DBusDesktopSession::ShowProgress(std::optional<double> fraction) {
  QDBusMessage update =
      QDBusMessage::createSignal(kLauncherPath, "com.canonical.Unity.LauncherEntry", "Update");
  QVariantMap properties;
  properties["progress-visible"] = fraction.has_value();
  properties["progress"] = fraction.value_or(0.0);
  update << QString(kLauncherUri) << properties;
  QDBusConnection::sessionBus().send(update);
}

void DBusDesktopSession::Notify(const std::string& title, const std::string& text) {
  QDBusInterface notifications("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", QDBusConnection::sessionBus());
  if (!notifications.isValid()) return;
  // Sent without waiting for the answer.
  notifications.asyncCall("Notify", QGuiApplication::applicationDisplayName(), 0u,
                          QString("ombrel"), Text(title), Text(text), QStringList(), QVariantMap(),
                          -1);
}

}  // namespace ombrel
