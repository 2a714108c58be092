/*
 * Keeps the lines of one run in a stream that Open starts and Close ends. Failure is silent:
 * without an open stream Write does nothing, so the run goes on without its file.
 */
#include "app/run_log_file.h"

#include <ctime>
#include <system_error>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

}  // namespace

void RunLogFile::Open(const fs::path& logsFolder) {
  Close();
  std::error_code error;
  fs::create_directories(logsFolder, error);
  if (error) return;
  const std::string stem = "run-" + TimeStamp();
  // When 99 names of the same second are taken, no file is opened.
  for (int attempt = 1; attempt < 100; ++attempt) {
    const fs::path candidate =
        logsFolder / (stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".log");
    if (fs::exists(candidate, error)) continue;
    stream_.open(candidate, std::ios::out | std::ios::app);
    if (stream_.is_open()) path_ = candidate;
    return;
  }
}

void RunLogFile::Write(const std::string& line) {
  if (!stream_.is_open()) return;
  stream_ << line << '\n';
  // Flushed line by line, so the lines written before a crash of the program are not lost with its
  // buffer.
  stream_.flush();
}

void RunLogFile::Close() {
  if (stream_.is_open()) stream_.close();
}

}  // namespace ombrel
