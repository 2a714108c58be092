// What the desktop session is told while files convert: it must not
// suspend the machine (a logind "sleep" inhibitor lock), the run's progress
// for the taskbar (the launcher entry of docks and panels that show one),
// and a notification when the run ends. Each is skipped without a word where
// the desktop offers no such service.
#pragma once

#include <optional>
#include <string>

namespace ombrel {

class DesktopSession {
 public:
  virtual ~DesktopSession() = default;
  // Holds (or renews with a new reason) the lock against suspending.
  virtual void KeepAwake(const std::string& why) = 0;
  virtual void AllowSleep() = 0;
  // The run's progress from 0 to 1; none hides it.
  virtual void ShowProgress(std::optional<double> fraction) = 0;
  virtual void Notify(const std::string& title, const std::string& text) = 0;
};

// The services of a freedesktop session over D-Bus: logind on the system
// bus, the notification service and the launcher entry on the session bus.
class DBusDesktopSession : public DesktopSession {
 public:
  DBusDesktopSession();
  ~DBusDesktopSession() override;
  DBusDesktopSession(const DBusDesktopSession&) = delete;
  DBusDesktopSession& operator=(const DBusDesktopSession&) = delete;

  void KeepAwake(const std::string& why) override;
  void AllowSleep() override;
  void ShowProgress(std::optional<double> fraction) override;
  void Notify(const std::string& title, const std::string& text) override;

 private:
  int inhibitor_ = -1;  // the lock's descriptor; closing it releases it
};

}  // namespace ombrel
