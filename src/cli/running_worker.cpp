/*
 * Follows a worker process through its output. The Qt notifier calls ReadOutput when there is
 * something to read, Deliver cuts the bytes into lines, and each line that reads as an event goes
 * to onEvent_. Once the output ends, onEnd_ gets the result of waiting for the process, after the
 * last event.
 */
#include "cli/running_worker.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace ombrel::cli {

RunningWorker::RunningWorker(const std::vector<std::string>& arguments,
                             std::optional<uint64_t> addressSpace, EventHandler onEvent,
                             EndHandler onEnd)
    : process_(arguments, addressSpace),
      onEvent_(std::move(onEvent)),
      onEnd_(std::move(onEnd)),
      notifier_(process_.Output(), QSocketNotifier::Read) {
  QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { ReadOutput(); });
}

void RunningWorker::ReadOutput() {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t count = ::read(process_.Output(), buffer.data(), buffer.size());
    if (count > 0) {
      Deliver(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // Nothing more for now: the notifier calls again when new bytes arrive.
    if (count < 0 && errno == EAGAIN) return;
    break;  // the end of its output, or it cannot be read any more
  }
  // A pipe at its end stays readable, so an enabled notifier would fire again and onEnd_ would be
  // called twice.
  notifier_.setEnabled(false);
  onEnd_(process_.Wait());
}

void RunningWorker::Deliver(std::string_view bytes) {
  for (const std::string& line : lines_.Add(bytes)) {
    if (const std::optional<WorkerEvent> event = ReadWorkerEvent(line)) onEvent_(*event);
  }
}

}  // namespace ombrel::cli
