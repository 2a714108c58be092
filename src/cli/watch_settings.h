// What a watched folder is converted with, checked from the command line's
// --watch switches.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace ombrel::cli {

// What becomes of a source once its output is converted.
struct AfterConversion {
  enum class Kind { kKeep, kDelete, kMove };
  Kind kind = Kind::kKeep;
  std::filesystem::path folder;  // kMove: where sources go
};

struct WatchSettings {
  std::string folderAsGiven;
  std::filesystem::path folder;  // absolute, without . or ..
  bool recursive = false;
  // How long a file's size and time must stay the same before it is taken.
  std::chrono::milliseconds settle{5000};
  std::vector<std::string> excludes;  // patterns of file names
  bool poll = false;                  // asked for; a network folder is polled anyway
  AfterConversion after;
};

// Whether the command line has --watch or one of its switches.
bool WatchAsked(const CommandLine& line);

// Raises UsageError for a refused value, a folder that is not there, files
// given too, or a watch switch without --watch.
WatchSettings WatchSettingsOf(const CommandLine& line);

}  // namespace ombrel::cli
