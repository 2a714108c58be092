// The last chance to keep the computer on: a dialog counts down, then powers
// off unless the user cancels.
#pragma once

#include <QDeadlineTimer>
#include <QDialog>
#include <chrono>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;

namespace ombrel {

inline constexpr std::chrono::milliseconds kPowerOffCountdown = std::chrono::seconds(60);

// "The computer will shut down in N seconds." ("1 second" for one).
std::string PowerOffCountdownText(int secondsLeft);

// Counts down from the moment it is first shown; at zero it calls powerOff
// once and closes with Accepted. Cancel, Esc and closing the window stop the
// countdown for good (Rejected) and powerOff is never called.
class PowerOffCountdown : public QDialog {
  Q_OBJECT

 public:
  PowerOffCountdown(std::chrono::milliseconds duration, std::function<void()> powerOff,
                    QWidget* parent = nullptr);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Tick();
  void ShowTimeLeft(std::chrono::milliseconds left);

  const std::chrono::milliseconds duration_;
  std::function<void()> powerOff_;
  QLabel* message_;
  QProgressBar* timeLeft_;
  QTimer* ticker_;
  QDeadlineTimer deadline_;
  bool started_ = false;
  bool over_ = false;  // powered off or cancelled
};

}  // namespace ombrel
