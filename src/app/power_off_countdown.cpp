/*
 * Shows the seconds left in a text and a bar, and runs a callback when they are used up. The first
 * showEvent sets a deadline and starts the timer; each Tick redraws from that deadline, so late
 * ticks do not lengthen the countdown. The flag over_ makes the two endings exclude each other:
 * Tick sets it at zero before the callback, and done sets it on the way to Rejected.
 */
#include "app/power_off_countdown.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace ombrel {
namespace {

constexpr std::chrono::milliseconds kTickInterval(100);

int SecondsLeft(std::chrono::milliseconds left) {
  // Rounds up, so 0 shows only when the time is used up: 1 ms gives 1, 59900 ms gives 60, and
  // negative time gives 0.
  return static_cast<int>((std::max<int64_t>(left.count(), 0) + 999) / 1000);
}

}  // namespace

std::string PowerOffCountdownText(int secondsLeft) {
  return "The computer will shut down in " + std::to_string(secondsLeft) +
         (secondsLeft == 1 ? " second." : " seconds.");
}

PowerOffCountdown::PowerOffCountdown(std::chrono::milliseconds duration,
                                     std::function<void()> powerOff, QWidget* parent)
    : QDialog(parent),
      duration_(std::max(duration, std::chrono::milliseconds(0))),
      powerOff_(std::move(powerOff)),
      message_(new QLabel(this)),
      timeLeft_(new QProgressBar(this)),
      ticker_(new QTimer(this)) {
  setWindowTitle(QGuiApplication::applicationDisplayName());
  // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
  timeLeft_->setRange(0, static_cast<int>(std::max<int64_t>(duration_.count(), 1)));
  timeLeft_->setTextVisible(false);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(new QPushButton(tr("Cancel"), buttons), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(timeLeft_);
  layout->addWidget(buttons);
  ShowTimeLeft(duration_);
  ticker_->setInterval(std::min(kTickInterval, std::max(duration_, std::chrono::milliseconds(1))));
  connect(ticker_, &QTimer::timeout, this, &PowerOffCountdown::Tick);
}

void PowerOffCountdown::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Hiding the dialog and showing it again must not restart the time.
  if (started_ || over_) return;
  started_ = true;
  deadline_ = QDeadlineTimer(duration_);
  ticker_->start();
}

void PowerOffCountdown::Tick() {
  if (over_) return;
  const auto left = deadline_.remainingTimeAsDuration();
  ShowTimeLeft(std::chrono::duration_cast<std::chrono::milliseconds>(left));
  if (left.count() > 0) return;
  // Set before the callback, so that a done() called from within it cannot turn this ending into a
  // cancel.
  over_ = true;
  ticker_->stop();
  if (powerOff_) powerOff_();
  QDialog::done(Accepted);
}

void PowerOffCountdown::done(int result) {
  // Whatever closes the dialog before zero cancels the power-off.
  if (!over_) {
    over_ = true;
    ticker_->stop();
    result = Rejected;
  }
  QDialog::done(result);
}

void PowerOffCountdown::ShowTimeLeft(std::chrono::milliseconds left) {
  message_->setText(QString::fromStdString(PowerOffCountdownText(SecondsLeft(left))));
  timeLeft_->setValue(static_cast<int>(std::clamp<int64_t>(left.count(), 0, duration_.count())));
}

}  // namespace ombrel
