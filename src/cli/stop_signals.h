// SIGINT and SIGTERM as a call on the main thread: the handler only requests
// the stop of the process (which ends the wait of an input being opened, see
// RequestProcessStop) and writes the signal's number into a pipe, which a
// socket notifier of the main thread's event loop watches. The first stop
// signal is caught; more within a second are the same request, and one
// after that ends the program as it would without this.
#pragma once

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

#include "media/unique_fd.h"

namespace ombrel::cli {

class StopSignals {
 public:
  // onSignal runs on the main thread with the signal's number.
  explicit StopSignals(std::function<void(int)> onSignal);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // Puts the earlier handlers back.
  ~StopSignals();

 private:
  void ReadSignals();

  std::function<void(int)> onSignal_;
  UniqueFd reading_;
  UniqueFd writing_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTerminate_ {};
};

}  // namespace ombrel::cli
