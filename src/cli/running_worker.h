// A worker process of a run, as the main thread's event loop sees it: each
// line it writes comes as an event of its file while it runs, and its end
// once its output has ended.
#pragma once

#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/worker_events.h"
#include "cli/worker_process.h"

namespace ombrel::cli {

class RunningWorker {
 public:
  using EventHandler = std::function<void(const WorkerEvent& event)>;
  using EndHandler = std::function<void(const WorkerEnd& end)>;

  // Starts the worker (see WorkerProcess). The handlers run on the main
  // thread; onEnd runs once, after the last event, and must not destroy
  // the worker. Raises std::system_error.
  RunningWorker(const std::vector<std::string>& arguments, std::optional<uint64_t> addressSpace,
                EventHandler onEvent, EndHandler onEnd);

  // -1 once it has ended.
  pid_t Pid() const { return process_.Pid(); }
  // Nothing once it has ended.
  void Signal(int signal) const { process_.Signal(signal); }

 private:
  void ReadOutput();
  void Deliver(std::string_view bytes);

  WorkerProcess process_;
  WorkerLines lines_;
  EventHandler onEvent_;
  EndHandler onEnd_;
  QSocketNotifier notifier_;
};

}  // namespace ombrel::cli
