// A worker process of a run, as the main thread's event loop sees it: each
// line it writes comes as an event of its file while it runs, and its end
// once its output has ended. It is watched while it runs (see
// WorkerSupervision): one that keeps too much memory or stops responding is
// killed, and its end says why, as it does when the kernel's out-of-memory
// killer ended it.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/worker_events.h"
#include "cli/worker_process.h"
#include "cli/worker_supervision.h"

namespace ombrel::cli {

class RunningWorker {
 public:
  using EventHandler = std::function<void(const WorkerEvent& event)>;
  using EndHandler = std::function<void(const WorkerEnd& end)>;

  // Starts the worker (see WorkerProcess). The handlers run on the main
  // thread; onEnd runs once, after the last event, and must not destroy
  // the worker. Raises std::system_error.
  RunningWorker(const std::vector<std::string>& arguments, const SupervisionLimits& limits,
                EventHandler onEvent, EndHandler onEnd);

  // -1 once it has ended.
  pid_t Pid() const { return process_.Pid(); }
  // Nothing once it has ended.
  void Signal(int signal) const { process_.Signal(signal); }
  // Asks it to stop: SIGTERM, and SIGCONT, so that a worker stopped by
  // SIGSTOP goes on to take it.
  void RequestStop() const;

 private:
  void ReadOutput();
  void Deliver(std::string_view bytes);
  void Supervise();
  // The kernel's out-of-memory killer ended a process since the start.
  bool OomKillsRose() const;

  WorkerProcess process_;
  WorkerLines lines_;
  EventHandler onEvent_;
  EndHandler onEnd_;
  WorkerSupervision supervision_;
  // Why it was killed; empty while it was not.
  std::string endedBecause_;
  std::optional<uint64_t> oomKillsAtStart_;
  QSocketNotifier notifier_;
  QTimer supervisionTicks_;
};

}  // namespace ombrel::cli
