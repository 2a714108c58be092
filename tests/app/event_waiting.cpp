/*
 * Polls a condition while running Qt's events; done() is asked before the clock, so a condition
 * that already holds succeeds even with a zero limit.
 */
#include "event_waiting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <thread>

namespace ombrel::testing {

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ombrel::testing
