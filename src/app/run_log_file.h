// The log of one run, also kept as a file: one file per run in the state
// folder's "logs", named by the time the run began
// ("run-2026-12-16_05-30-12.log", "-2", "-3" ... when that name is taken).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace ombrel {

class RunLogFile {
 public:
  // Makes the folder and the file; the file is not open when that fails.
  void Open(const std::filesystem::path& logsFolder);
  bool IsOpen() const { return stream_.is_open(); }
  const std::filesystem::path& Path() const { return path_; }
  // Writes a line and puts it on its way to the disk.
  void Write(const std::string& line);
  void Close();

 private:
  std::filesystem::path path_;
  std::ofstream stream_;
};

}  // namespace ombrel
