/*
 * Tells the desktop about a conversion over D-Bus: a sleep lock taken from logind on the system
 * bus, a progress value and a notification sent on the session bus. Only KeepAwake waits for a
 * reply, since it needs the lock's descriptor; ShowProgress and Notify send their message and go
 * on. The one piece of state kept between calls is inhibitor_, which KeepAwake fills and
 * AllowSleep empties.
 */
#include "app/desktop_session.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QVariantMap>

namespace ombrel {
namespace {

constexpr char kLauncherUri[] = "application://ombrel.desktop";
constexpr char kLauncherPath[] = "/com/canonical/unity/launcherentry/ombrel";
// The longest the window waits for logind's answer.
constexpr int kInhibitTimeoutMs = 2000;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DBusDesktopSession::DBusDesktopSession() = default;

DBusDesktopSession::~DBusDesktopSession() {
  // Both are undone here so that a session destroyed in mid-run leaves neither a lock nor a
  // progress bar behind.
  AllowSleep();
  ShowProgress(std::nullopt);
}

void DBusDesktopSession::KeepAwake(const std::string& why) {
  const QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  QDBusMessage inhibit =
      QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit");
  inhibit << QString("sleep") << QGuiApplication::applicationDisplayName() << Text(why)
          << QString("block");
  // Blocks the calling thread for at most two seconds. On a timeout or a refusal the reply is an
  // error message, and a lock held from before stays in place.
  const QDBusMessage reply = bus.call(inhibit, QDBus::Block, kInhibitTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  // This object closes its descriptor when it goes out of scope, so the lock has to be duplicated
  // to outlive the method.
  const auto lock = reply.arguments().front().value<QDBusUnixFileDescriptor>();
  if (!lock.isValid()) return;
  // The new lock first, then the old one goes: never a moment without.
  const int held = ::dup(lock.fileDescriptor());
  AllowSleep();
  inhibitor_ = held;
}

void DBusDesktopSession::AllowSleep() {
  if (inhibitor_ >= 0) ::close(inhibitor_);
  inhibitor_ = -1;
}

void DBusDesktopSession::ShowProgress(std::optional<double> fraction) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage update =
      QDBusMessage::createSignal(kLauncherPath, "com.canonical.Unity.LauncherEntry", "Update");
  QVariantMap properties;
  properties["progress-visible"] = fraction.has_value();
  properties["progress"] = fraction.value_or(0.0);
  update << QString(kLauncherUri) << properties;
  bus.send(update);
}

void DBusDesktopSession::Notify(const std::string& title, const std::string& text) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
  // The 0 replaces no earlier notification, and the -1 leaves the display time to the desktop.
  notify << QGuiApplication::applicationDisplayName() << 0u << QString("ombrel") << Text(title)
         << Text(text) << QStringList() << QVariantMap() << -1;
  // Sent without waiting for an answer: a desktop without the service
  // answers nothing.
  bus.send(notify);
}

}  // namespace ombrel
