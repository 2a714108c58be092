/*
 * Creates a FIFO, feeds it from a background thread and watches over operations that might block
 * on it. Opening one end normally waits for the other, so the destructor and the watchdog free a
 * blocked party by briefly opening both ends themselves.
 */
#include "support/named_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace ombrel::testing {
namespace {

constexpr std::chrono::seconds kGracePeriod{5};
constexpr std::chrono::milliseconds kNudgeInterval{100};

// Opens and closes both ends without waiting: a reader blocked in open sees a
// writer come and go (end of file), a writer blocked in open sees a reader.
void NudgeBothEnds(const std::filesystem::path& path) {
  // The reading end must come first: a non-blocking open for writing fails while the pipe has no
  // reader.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) close(writer);
  if (reader >= 0) close(reader);
}

}  // namespace

NamedPipe::NamedPipe(std::filesystem::path path) : path_(std::move(path)) {
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + Name());
}

NamedPipe::~NamedPipe() {
  if (writer_.joinable()) {
    // Without the nudge, join would wait forever for a writer whose open never found a reader.
    NudgeBothEnds(path_);
    writer_.join();
  }
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

// Call this at most once per pipe: assigning to a std::thread that is still joinable terminates
// the program.
void NamedPipe::WriteOnceRead(std::string bytes) {
  writer_ = std::thread([path = path_, bytes = std::move(bytes)] {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    for (size_t written = 0; written < bytes.size();) {
      const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
      if (count <= 0) break;
      written += static_cast<size_t>(count);
    }
    close(descriptor);
  });
}

bool NamedPipe::FinishesWithoutWaiting(const std::function<void()>& operation) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::atomic<bool> hung = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, kGracePeriod, [&] { return done; })) return;
    hung = true;
    // Repeats because the operation may open the pipe again after being freed. An operation taking
    // 3 seconds passes, while one taking 6 counts as hung even though it ends.
    while (!finished.wait_for(lock, kNudgeInterval, [&] { return done; })) {
      NudgeBothEnds(path_);
    }
  });
  operation();
  {
    // Setting done under the lock keeps the watchdog from missing the notification between testing
    // done and going to sleep.
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  return !hung;
}

}  // namespace ombrel::testing
