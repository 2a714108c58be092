// A worker process: this very program started again to convert one file,
// its standard output a pipe its owner reads. The worker is killed when the
// thread that started it ends (the owner's main thread, so the owner's
// end): it never runs on without its owner, and never puts an output in
// place that nobody reports (see BecomeWorker). When the machine runs out
// of memory, the kernel ends a worker before the user's other programs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/unique_fd.h"

namespace ombrel::cli {

// How a worker ended: it exited with a status, or a signal ended it.
struct WorkerEnd {
  int exitStatus = -1;  // -1 when a signal ended it
  int signal = 0;       // 0 when it exited
  // Its largest resident size; 0 when unknown.
  uint64_t peakResidentBytes = 0;
  // Why it ended, when more is known than its status (the failure message
  // of its file): its owner ended it, or the system did for want of memory.
  std::string endedBecause;
};

// "signal 6 (SIGABRT)" or "exit status 3".
std::string EndText(const WorkerEnd& end);

class WorkerProcess {
 public:
  // Starts the program with arguments (argv[0] first); standard input and
  // error are shared with this process. Raises std::system_error when it
  // cannot start.
  explicit WorkerProcess(const std::vector<std::string>& arguments);
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;
  // Kills a worker not yet waited for and waits for it.
  ~WorkerProcess();

  pid_t Pid() const { return pid_; }
  // The reading end of the worker's standard output, non-blocking.
  int Output() const { return output_.Get(); }
  void Signal(int signal) const;
  // Waits for the worker's end (its output has ended: it is ending) and
  // closes the reading end.
  WorkerEnd Wait();

 private:
  pid_t pid_ = -1;
  UniqueFd output_;
};

}  // namespace ombrel::cli
