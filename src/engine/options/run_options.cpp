/*
 * Stores run settings in the OptionState it is handed, and keeps no state of its own. Checking and
 * adding a video hook split the command with the same word splitter, so both see the same module
 * name as the first word. Bad values end in an FFMpegException.
 */
#include "engine/options/run_options.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "binding/library_log.h"
#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {
namespace {

constexpr size_t kMaxHookArguments = 254;

// Statistics files go where a desktop keeps per-user logs:
// $XDG_STATE_HOME/Ombrel, by default ~/.local/state/Ombrel.
std::filesystem::path StatisticsFolder() {
  std::filesystem::path base;
  // A relative XDG_STATE_HOME is passed over, and HOME is tried next.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  std::filesystem::path folder = base / "Ombrel";
  std::error_code ignored;
  // A failure here does not throw; the path is returned either way.
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string DefaultVstatsFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Six digits and the closing null fit: 14:05:09 gives "140509", so the file is
  // vstats_140509.log.
  char clock[8] = {};
  std::strftime(clock, sizeof clock, "%H%M%S", &local);
  return (StatisticsFolder() / Format("vstats_%s.log", clock)).string();
}

// Words of a hook command: separated by "|" when it holds one, else by
// blanks; runs of separators count as one.
std::vector<std::string> HookArguments(const std::string& command) {
  // With a "|" present, blanks belong to the words: "/my hooks/a.so|x 1" gives "/my hooks/a.so"
  // and "x 1".
  const char separator = command.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> words;
  size_t position = 0;
  while (words.size() < kMaxHookArguments) {
    position = command.find_first_not_of(separator, position);
    if (position == std::string::npos) break;
    const size_t end = command.find(separator, position);
    // For the last word end is npos; the huge length is cut by substr to what remains.
    words.push_back(command.substr(position, end - position));
    if (end == std::string::npos) break;
    position = end + 1;
  }
  return words;
}

}  // namespace

void SetVerbosity(OptionState& options, int level) {
  options.verbosity = level;
  SetLibraryLogLevel(level);
}

void SetPassNumber(OptionState& options, int pass) {
  // Thrown before the store, so a refused number leaves the earlier one in place.
  if (pass != 1 && pass != 2) throw FFMpegException("pass number can be only 1 or 2");
  options.passNumber = pass;
}

void SetVstatsFile(OptionState& options, const std::string& fileName) {
  options.vstatsFileName = fileName;
}

void EnableVstats(OptionState& options, bool enable) {
  // Also drops a name given through SetVstatsFile, whichever way the switch goes.
  options.vstatsFileName.clear();
  if (enable) options.vstatsFileName = DefaultVstatsFileName();
}

void CheckVideoHook(const std::string& command) {
  const std::vector<std::string> words = HookArguments(command);
  if (words.empty()) throw FFMpegException("Option vhook needs the module's file");
  const std::filesystem::path module = words.front();
  if (words.front().find('/') == std::string::npos) return;
  std::error_code error;
  // With the error code passed, a missing or unreachable path gives false here instead of a
  // filesystem exception.
  if (!std::filesystem::is_regular_file(module, error)) {
    throw FFMpegException("Option vhook: the module " + module.string() + " is no file");
  }
  if (::access(module.c_str(), R_OK) != 0) {
    throw FFMpegException("Option vhook: the module " + module.string() + " cannot be read");
  }
}

void AddVideoHook(OptionState& options, HookModuleList& hookModules, const std::string& command) {
  if (hookModules.Add(HookArguments(command)) != 0) {
    throw FFMpegException("Failed to add video hook function: " + command);
  }
  // Reached after a successful Add, so a failed hook leaves the flag as it was.
  options.usingVideoHooks = true;
}

}  // namespace ombrel::options
