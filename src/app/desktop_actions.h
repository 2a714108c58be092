// The after-finish rules acted out on a Linux desktop: the media probe
// judges outputs, files go to the desktop's trash, folders open in the file
// manager, and the session manager powers the computer off after a countdown.
#pragma once

#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app/after_finish.h"
#include "app/power_off_countdown.h"

class QWidget;

namespace ombrel {

// Asks the session manager (logind, over the system bus) to power the
// computer off, letting it ask the user for permission where needed. The
// answer arrives later; failed(message) is called when the request fails.
void RequestPowerOff(std::function<void(const std::string&)> failed);

class DesktopActions : public AfterFinishActions {
 public:
  using LogLine = std::function<void(const std::string&)>;
  using PowerOffAction = std::function<void()>;

  // Powers off through RequestPowerOff, logging its failure.
  DesktopActions(QWidget* dialogParent, LogLine log);
  // Tests hand in their own power-off action and a short countdown.
  DesktopActions(QWidget* dialogParent, LogLine log, PowerOffAction powerOff,
                 std::chrono::milliseconds countdown = kPowerOffCountdown);
  DesktopActions(const DesktopActions&) = delete;
  DesktopActions& operator=(const DesktopActions&) = delete;
  // A countdown still running is cancelled: the power-off never outlives
  // the window that asked for it.
  ~DesktopActions() override;

  // False while the media libraries are not bound (the main window binds
  // them before it adds the first file).
  bool OpensAsMedia(const std::filesystem::path& file) override;
  bool RemoveFile(const std::filesystem::path& file) override;
  bool MoveToTrash(const std::filesystem::path& file) override;
  // Logs when the desktop cannot open the folder.
  void OpenFolder(const std::filesystem::path& folder) override;
  // Shows the countdown without blocking the main window and returns at
  // once; a countdown already shown is raised rather than doubled. Logs
  // when the user cancels it.
  void PowerOffAfterCountdown() override;

  // The countdown being shown, or nullptr.
  PowerOffCountdown* Countdown() const { return countdown_; }

 private:
  QPointer<QWidget> dialogParent_;
  LogLine log_;
  PowerOffAction powerOff_;
  std::chrono::milliseconds countdownLength_;
  QPointer<PowerOffCountdown> countdown_;
};

}  // namespace ombrel
