// A folder of its own for each test of ombrel-convert: the settings (copies
// of the delivered Kestrune.ini and VideoFormat.dat, passed with
// --config-dir), the source files, and a home folder, so that the user's
// real settings are never read or written.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert_process.h"
#include "support/temp_folder.h"

namespace ombrel::testing {

class CliSandbox {
 public:
  CliSandbox();

  const std::filesystem::path& Root() const { return folder_.Path(); }
  std::filesystem::path ConfigFolder() const { return folder_ / "config"; }
  std::filesystem::path SettingsFile() const { return ConfigFolder() / "Kestrune.ini"; }
  std::filesystem::path SourceFolder() const { return folder_ / "sources"; }
  std::filesystem::path HomeFolder() const { return folder_ / "home"; }

  // Copies a fixture into the source folder (as name, else its own name).
  std::filesystem::path AddSource(const char* fixture, const std::string& name = {}) const;
  // Writes a long clip (WriteLongClip) into the source folder as name.
  std::filesystem::path AddLongClip(const std::string& name) const;
  // Adds "Key=value" to the settings file's [Options].
  void SetOption(const std::string& key, const std::string& value) const;
  // "NAME=VALUE" in the environment of every later run.
  void AddEnvironment(const std::string& line) { environment_.push_back(line); }

  // Runs the program with --config-dir and arguments, and waits for it.
  ProcessOutput Run(const std::vector<std::string>& arguments) const;
  // Starts it the same way.
  std::unique_ptr<ConvertProcess> Start(const std::vector<std::string>& arguments,
                                        OutputKind outputKind = OutputKind::kPipe) const;

  // Every file below the folder, sorted.
  static std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder);

 private:
  std::vector<std::string> Arguments(const std::vector<std::string>& arguments) const;
  std::vector<std::string> Environment() const;

  TempFolder folder_;
  std::vector<std::string> environment_;
};

}  // namespace ombrel::testing
