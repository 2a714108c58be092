// A named pipe for tests of code that must never wait on one forever.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace ombrel::testing {

class NamedPipe {
 public:
  // Makes the pipe at path (its folder must exist).
  explicit NamedPipe(std::filesystem::path path);
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;
  // Frees a writer still waiting for a reader, and removes the pipe.
  ~NamedPipe();

  const std::filesystem::path& Path() const { return path_; }
  std::string Name() const { return path_.string(); }

  // On a thread of its own: waits for a reader, writes bytes, closes.
  void WriteOnceRead(std::string bytes);

  // Runs operation. Whenever it has waited on the pipe for longer than the
  // grace period, opens and closes both ends of the pipe so that a blocked
  // open returns; in that case the result is false (the operation hung).
  bool FinishesWithoutWaiting(const std::function<void()>& operation);

 private:
  std::filesystem::path path_;
  std::thread writer_;
};

}  // namespace ombrel::testing
