/*
 * Marks an output as ended early with a small note beside it that holds the output's size and
 * modification time. The mark counts only while both still match, so an output rewritten since is
 * not taken for a stopped one even if its note stayed behind.
 */
#include "cli/stopped_output.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

// The note of out/clip.mp4 is out/.clip.mp4.stopped.
fs::path NoteOf(const fs::path& output) {
  return output.parent_path() / ("." + output.filename().string() + ".stopped");
}

// "SIZE MODIFIED_NS": what the output is now; none when it is not there.
std::optional<std::string> Fingerprint(const fs::path& output) {
  std::error_code error;
  const uintmax_t size = fs::file_size(output, error);
  if (error) return std::nullopt;
  const fs::file_time_type modified = fs::last_write_time(output, error);
  if (error) return std::nullopt;
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(modified).time_since_epoch());
  return std::to_string(size) + " " + std::to_string(since.count());
}

}  // namespace

void NoteStoppedOutput(const fs::path& output) {
  const std::optional<std::string> fingerprint = Fingerprint(output);
  if (!fingerprint) return;
  std::ofstream note(NoteOf(output), std::ios::trunc);
  note << *fingerprint << '\n';
}

bool IsStoppedOutput(const fs::path& output) {
  std::ifstream note(NoteOf(output));
  std::string noted;
  if (!std::getline(note, noted)) return false;
  // A missing output has no fingerprint, and an empty optional equals no string, so the answer is
  // then false.
  return Fingerprint(output) == noted;
}

void ForgetStoppedOutput(const fs::path& output) {
  std::error_code ignored;
  fs::remove(NoteOf(output), ignored);
}

}  // namespace ombrel::cli
