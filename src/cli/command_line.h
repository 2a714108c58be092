// What the command line asks for, read from the program's arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "component/component_types.h"

namespace ombrel::cli {

// The override options as typed; none: the preset's stored value stays.
struct ValueOverrides {
  std::optional<std::string> frameSize;
  std::optional<std::string> videoBitrate;
  std::optional<std::string> frameRate;
  std::optional<std::string> audioBitrate;
  std::optional<std::string> sampleRate;
  std::optional<std::string> channels;
  std::optional<std::string> targetSize;  // megabytes

  bool operator==(const ValueOverrides&) const = default;
};

// The hidden switches of a worker process: the program converting one file
// of another run, planned there.
struct WorkerSwitches {
  bool asked = false;                              // --worker
  std::optional<std::filesystem::path> inputPath;  // the file the probe opened
  std::string inputFormat;                         // the format it forced; empty: none
  std::optional<std::filesystem::path> output;     // the output name chosen

  bool operator==(const WorkerSwitches&) const = default;
};

// Watching a folder instead of converting a list: the switches as typed,
// checked by WatchSettingsOf.
struct WatchSwitches {
  std::optional<std::string> folder;  // --watch DIR
  bool recursive = false;
  std::optional<std::string> settle;  // seconds
  std::vector<std::string> excludes;  // --exclude GLOB
  bool poll = false;
  std::optional<std::string> after;  // keep, delete or move:DIR

  bool operator==(const WatchSwitches&) const = default;
};

struct CommandLine {
  bool help = false;
  bool listPresets = false;
  bool info = false;                  // --info: list what each file holds
  std::vector<std::string> checks;    // --check NAME=VALUE
  std::optional<std::string> preset;  // a number or a part of a title
  ValueOverrides overrides;
  std::optional<std::string> outputFolder;
  bool overwrite = false;
  bool skipExisting = false;  // --skip-existing
  int jobs = 1;
  std::vector<std::string> engineOptions;  // --option NAME=VALUE
  std::optional<std::filesystem::path> configDir;
  TLogLevel logLevel = TLogLevel::llError;
  bool json = false;
  std::optional<std::string> manifest;  // --manifest FILE; "-": standard input
  // --allow-manifest-engine-options: a manifest's "option" may also load
  // code or name files (options/option_reach); never set by a manifest.
  bool allowManifestEngineOptions = false;
  WatchSwitches watch;
  WorkerSwitches worker;
  std::vector<std::string> files;

  bool operator==(const CommandLine&) const = default;
};

// Raises UsageError for an unknown option, a missing value or a value that
// is not of the option's kind. Options take their value as the next
// argument or after "="; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Sets the long option name (without its dashes) as the command line would;
// value none for an option that takes none. Raises UsageError as
// ParseCommandLine does.
void SetLongOption(CommandLine& line, const std::string& name,
                   const std::optional<std::string>& value);

}  // namespace ombrel::cli
