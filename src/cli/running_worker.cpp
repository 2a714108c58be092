/*
 * Joins two sources on the main thread's event loop: the worker's output, which is cut into lines
 * and passed on as events, and a timer that measures the process and may kill it. A kill does not
 * report the end itself. Supervise only keeps the reason and sends the signal; ReadOutput later
 * finds the output ended, waits for the process and hands over the end with that reason.
 */
#include "cli/running_worker.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "cli/oom_kills.h"
#include "cli/process_usage.h"

namespace ombrel::cli {

RunningWorker::RunningWorker(const std::vector<std::string>& arguments,
                             const SupervisionLimits& limits, EventHandler onEvent,
                             EndHandler onEnd)
    : process_(arguments),
      onEvent_(std::move(onEvent)),
      onEnd_(std::move(onEnd)),
      supervision_(limits, WorkerSupervision::Clock::now()),
      oomKillsAtStart_(SystemOomKills()),
      notifier_(process_.Output(), QSocketNotifier::Read) {
  QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { ReadOutput(); });
  QObject::connect(&supervisionTicks_, &QTimer::timeout, [this] { Supervise(); });
  supervisionTicks_.start(kSupervisionInterval);
}

void RunningWorker::RequestStop() const {
  process_.Signal(SIGTERM);
  process_.Signal(SIGCONT);
}

void RunningWorker::ReadOutput() {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t count = ::read(process_.Output(), buffer.data(), buffer.size());
    if (count > 0) {
      supervision_.OutputCame(WorkerSupervision::Clock::now());
      Deliver(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // Drained for now: the notifier calls again when more output comes.
    if (count < 0 && errno == EAGAIN) return;
    break;  // the end of its output, or it cannot be read any more
  }
  // Both sources go quiet before the wait. A descriptor at its end stays readable, so an enabled
  // notifier would come back here and report a second end.
  notifier_.setEnabled(false);
  supervisionTicks_.stop();
  WorkerEnd end = process_.Wait();
  end.endedBecause = std::move(endedBecause_);
  // A SIGKILL that Supervise did not send is put down to the kernel only if its count rose since
  // the start.
  if (end.endedBecause.empty() && end.signal == SIGKILL && OomKillsRose()) {
    end.endedBecause = supervision_.SystemMemoryReason(EndText(end));
  }
  onEnd_(end);
}

bool RunningWorker::OomKillsRose() const {
  const std::optional<uint64_t> now = SystemOomKills();
  // A count that could not be read, then or now, proves nothing and gives false.
  return oomKillsAtStart_ && now && *now > *oomKillsAtStart_;
}

void RunningWorker::Deliver(std::string_view bytes) {
  for (const std::string& line : lines_.Add(bytes)) {
    if (const std::optional<WorkerEvent> event = ReadWorkerEvent(line)) onEvent_(*event);
  }
}

void RunningWorker::Supervise() {
  const pid_t pid = process_.Pid();
  const std::optional<ProcessUsage> usage = ReadProcessUsage(pid);
  // Its end comes through ReadOutput.
  if (!usage || usage->exited) return;
  std::optional<std::string> reason = supervision_.Look(WorkerSupervision::Clock::now(), *usage,
                                                        [pid] { return AnyThreadRunnable(pid); });
  if (!reason) return;
  // No further look follows a kill, so the first reason stands.
  supervisionTicks_.stop();
  endedBecause_ = std::move(*reason);
  process_.Signal(SIGKILL);
}

}  // namespace ombrel::cli
