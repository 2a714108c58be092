/*
 * Forks a child for one piece of work and joins two sources of figures: a message of fixed size
 * that the child writes into a pipe, and the resource usage the kernel hands over when the child
 * is waited for. The child never returns to the caller's code; it leaves through BeChild. Errors
 * in setting this up throw in the parent, while errors of the work come back in the figures.
 */
#include "child_measurement.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

namespace ombrel::bench {
namespace {

// What the child sends back through its pipe, once, at its end.
struct ChildMessage {
  // The struct crosses the pipe as raw bytes, so it can hold no pointers or strings: those would
  // mean nothing in the parent.
  bool succeeded = false;
  PacketTally packets;
  std::array<char, 512> failure{};
};

// After fork both processes hold both ends, and each closes its own copies.
class Pipe {
 public:
  Pipe() {
    if (pipe(ends_.data()) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseReading();
    CloseWriting();
  }
  int Reading() const { return ends_[0]; }
  int Writing() const { return ends_[1]; }
  void CloseReading() { Close(ends_[0]); }
  void CloseWriting() { Close(ends_[1]); }

 private:
  static void Close(int& end) {
    if (end >= 0) close(end);
    // Marks the end as closed, so the destructor cannot close a number that has since been given
    // to another file.
    end = -1;
  }
  std::array<int, 2> ends_{-1, -1};
};

ChildMessage RunWork(const std::function<void()>& work) {
  ChildMessage message;
  try {
    work();
    message.succeeded = true;
  } catch (const std::exception& error) {
    // At most 511 characters are copied; the array starts zeroed, so the text stays terminated.
    std::strncpy(message.failure.data(), error.what(), message.failure.size() - 1);
  }
  message.packets = WrittenPackets();
  return message;
}

[[noreturn]] void BeChild(Pipe& channel, const std::function<void()>& work) {
  channel.CloseReading();
  const ChildMessage message = RunWork(work);
  const bool sent = write(channel.Writing(), &message, sizeof message) == sizeof message;
  // Leaves at once, without running the exit handlers and destructors inherited from the parent.
  _exit(sent ? 0 : 1);
}

// The child's message; one that did not come (the child died) says so.
ChildMessage Receive(int reading) {
  ChildMessage message;
  size_t received = 0;
  auto* bytes = reinterpret_cast<char*>(&message);
  // A read may return only part of the message, so the parts are collected until it is complete.
  while (received < sizeof message) {
    const ssize_t read = ::read(reading, bytes + received, sizeof message - received);
    if (read < 0 && errno == EINTR) continue;
    // Zero means that the writing end was closed before the whole message came.
    if (read <= 0) break;
    received += static_cast<size_t>(read);
  }
  if (received == sizeof message) return message;
  // A fresh message, because the first may be partly overwritten.
  ChildMessage lost;
  std::strncpy(lost.failure.data(), "the child process ended without a report",
               lost.failure.size() - 1);
  return lost;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

ChildFigures MeasureInChild(const std::function<void()>& work) {
  Pipe channel;
  std::fflush(nullptr);  // nothing buffered is written twice
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) BeChild(channel, work);
  // As long as the parent holds a writing end, the read in Receive would never see the end of the
  // pipe if the child died.
  channel.CloseWriting();
  const ChildMessage message = Receive(channel.Reading());
  int status = 0;
  rusage usage{};
  // Repeated when a signal interrupts it. wait4 reports the usage of this child alone, so earlier
  // children do not raise the peak.
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const auto ended = std::chrono::steady_clock::now();

  ChildFigures figures;
  // A child that reports success but then ends abnormally still counts as failed; its message has
  // no text, so the next check supplies one.
  figures.succeeded = message.succeeded && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  figures.failure = message.failure.data();
  if (!figures.succeeded && figures.failure.empty()) figures.failure = "the child process failed";
  figures.wallSeconds = std::chrono::duration<double>(ended - started).count();
  figures.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  figures.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB
  figures.packets = message.packets;
  return figures;
}

}  // namespace ombrel::bench
