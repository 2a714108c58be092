/*
 * Remembers that an output was cut short by storing its size and modification time in a hidden
 * file beside it. Writing and checking build that text with the same function, so a new size or
 * time makes the note stop matching.
 */
#include "component/stopped_output.h"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "component/file_version.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

fs::path NoteOf(const fs::path& output) {
  return output.parent_path() / ("." + output.filename().string() + ".stopped");
}

// "SIZE MODIFIED_NS": what the output is now; none when it is not there.
std::optional<std::string> Fingerprint(const fs::path& output) {
  const std::optional<FileVersion> version = CurrentVersion(output);
  if (!version) return std::nullopt;
  return std::to_string(version->size) + " " + std::to_string(version->modifiedNs);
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
  // An output that is gone gives no fingerprint, and an empty optional equals no string, so a
  // leftover note alone proves nothing.
  return Fingerprint(output) == noted;
}

void ForgetStoppedOutput(const fs::path& output) {
  std::error_code ignored;
  fs::remove(NoteOf(output), ignored);
}

}  // namespace ombrel
