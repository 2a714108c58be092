#include "cli/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>

#include "media/process_stop.h"

namespace ombrel::cli {
namespace {

// The pipe's writing end, for the handler.
volatile std::sig_atomic_t signalPipe = -1;

// When the first stop signal came (monotonic nanoseconds), 0 before.
std::atomic<int64_t> firstStopAt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);

// Signals within this time of the first are the same request: `timeout`
// signals the process and then its group, a terminal's Ctrl-C reaches the
// workers and their owner forwards it too.
constexpr int64_t kSameRequestNs = 1'000'000'000;

int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// A later signal ends the program as it would without a handler.
void EndAsUsual(int signal) {
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(signal, &usual, nullptr);
  ::raise(signal);
}

void WriteSignal(int signal) {
  const int64_t now = MonotonicNs();
  int64_t first = 0;
  if (!firstStopAt.compare_exchange_strong(first, now)) {
    if (now - first >= kSameRequestNs) EndAsUsual(signal);
    return;
  }
  // Seen at once by an input being opened on the main thread, whose event
  // loop does not run meanwhile.
  RequestProcessStop();
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (signalPipe >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &number, 1);
  }
  errno = savedErrno;
}

void Install(int signal, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = &WriteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, &previous) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot catch signal");
  }
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the signal pipe");
  }
  reading_ = UniqueFd(ends[0]);
  writing_ = UniqueFd(ends[1]);
  notifier_ = std::make_unique<QSocketNotifier>(reading_.Get(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadSignals(); });
  signalPipe = writing_.Get();
  Install(SIGINT, previousInterrupt_);
  try {
    Install(SIGTERM, previousTerminate_);
  } catch (...) {
    ::sigaction(SIGINT, &previousInterrupt_, nullptr);
    signalPipe = -1;
    throw;
  }
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &previousInterrupt_, nullptr);
  ::sigaction(SIGTERM, &previousTerminate_, nullptr);
  signalPipe = -1;
}

void StopSignals::ReadSignals() {
  unsigned char number = 0;
  while (::read(reading_.Get(), &number, 1) == 1) onSignal_(number);
}

}  // namespace ombrel::cli
