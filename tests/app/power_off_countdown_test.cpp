// The power-off countdown: it fires its action once at zero, and every way
// of cancelling it means the action never runs.
#include "app/power_off_countdown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "event_waiting.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

using testing::ProcessEventsUntil;

// Keeps the event loop running for the whole time: the condition is never true, so only the
// timeout ends the wait, and the result is ignored.
void ProcessEventsFor(std::chrono::milliseconds time) {
  ProcessEventsUntil([] { return false; }, time);
}

class PowerOffCountdownTest : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv, so these members must outlive it. They stand
  // before application_ because members are built in order and destroyed in reverse.
  int argc_ = 1;
  char name_[10] = "countdown";
  char* argv_[2] = {name_, nullptr};
  QApplication application_{argc_, argv_};
};

TEST(PowerOffCountdownText, CountsWholeSeconds) {
  EXPECT_EQ(PowerOffCountdownText(60), "The computer will shut down in 60 seconds.");
  EXPECT_EQ(PowerOffCountdownText(1), "The computer will shut down in 1 second.");
  EXPECT_EQ(PowerOffCountdownText(0), "The computer will shut down in 0 seconds.");
}

TEST_F(PowerOffCountdownTest, StartsAtAMinuteWithACancelButton) {
  int powerOffs = 0;
  PowerOffCountdown countdown(kPowerOffCountdown, [&] { ++powerOffs; });
  countdown.show();
  ASSERT_EQ(countdown.findChildren<QLabel*>().size(), 1);
  EXPECT_EQ(countdown.findChild<QLabel*>()->text().toStdString(),
            "The computer will shut down in 60 seconds.");
  ASSERT_EQ(countdown.findChildren<QPushButton*>().size(), 1);
  EXPECT_EQ(countdown.findChild<QPushButton*>()->text(), "Cancel");
  EXPECT_EQ(powerOffs, 0);
}

TEST_F(PowerOffCountdownTest, PowersOffOnceAtZero) {
  int powerOffs = 0;
  PowerOffCountdown countdown(200ms, [&] { ++powerOffs; });
  countdown.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return powerOffs > 0; }, 10s));
  // Twice the length of the countdown, so an action that fired again would be counted.
  ProcessEventsFor(400ms);
  EXPECT_EQ(powerOffs, 1);
  EXPECT_EQ(countdown.result(), QDialog::Accepted);
  EXPECT_FALSE(countdown.isVisible());
}

TEST_F(PowerOffCountdownTest, CancelEscapeOrClosingMeansNever) {
  const struct {
    const char* name;
    std::function<void(PowerOffCountdown&)> cancel;
  } ways[] = {
      {"Cancel button",
       [](PowerOffCountdown& d) {
         QTest::mouseClick(d.findChild<QPushButton*>(), Qt::LeftButton);
       }},
      {"Esc", [](PowerOffCountdown& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"window closed", [](PowerOffCountdown& d) { d.close(); }},
      {"accepted early", [](PowerOffCountdown& d) { d.accept(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Every way gets its own counter and countdown, so a late action cannot be charged to the next
    // way.
    int powerOffs = 0;
    PowerOffCountdown countdown(200ms, [&] { ++powerOffs; });
    countdown.show();
    // Cancels after about 50 of the 200 ms, while the countdown is still running.
    ProcessEventsFor(50ms);
    way.cancel(countdown);
    EXPECT_FALSE(countdown.isVisible());
    // Even accept() before zero must end as Rejected; Accepted is the result of a countdown that
    // ran out, as in PowersOffOnceAtZero.
    EXPECT_EQ(countdown.result(), QDialog::Rejected);
    // Well past the end of the countdown, and shown again.
    ProcessEventsFor(400ms);
    // Showing a cancelled countdown again must not restart it: 400 ms would be enough for a fresh
    // one of 200 ms to fire.
    countdown.show();
    ProcessEventsFor(400ms);
    EXPECT_EQ(powerOffs, 0);
  }
}

}  // namespace
}  // namespace ombrel
