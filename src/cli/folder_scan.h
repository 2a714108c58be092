// Looking through a watched folder for files that have settled: files whose
// size and time stayed the same for the settle time, so that no copy or
// download is still writing them. Names that are no finished source are
// left out: hidden files, partial downloads, our own outputs and those the
// user excludes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "component/file_version.h"

namespace ombrel::cli {

using ScanClock = std::chrono::steady_clock;

struct ScanRules {
  std::filesystem::path folder;
  bool recursive = false;
  std::vector<std::string> excludes;  // patterns of file names (fnmatch)
  // Folders below the watched one that are not looked into: where outputs
  // and moved sources go.
  std::vector<std::filesystem::path> leftOut;
};

// Whether a file of this name is never taken: hidden, a partial download
// (.part, .crdownload, .download, .partial), an output of ours (its stem
// ends in "_(new)" or "_(new_N)") or excluded.
bool LeftOutName(const std::string& name, const std::vector<std::string>& excludes);

class FolderScan {
 public:
  explicit FolderScan(ScanRules rules) : rules_(std::move(rules)) {}

  // Looks at the folder at now: false when it cannot be read (it is gone).
  bool Look(ScanClock::time_point now);
  // The files of the last look that have not changed for settle.
  std::vector<FileVersion> Settled(ScanClock::time_point now, ScanClock::duration settle) const;
  // When the first file not settled at now will be, if it stays as it is;
  // none when every file has.
  std::optional<ScanClock::time_point> NextSettling(ScanClock::time_point now,
                                                    ScanClock::duration settle) const;
  // The folders the last look went through, the watched one first.
  const std::vector<std::filesystem::path>& Folders() const { return folders_; }

 private:
  struct Seen {
    FileVersion version;
    ScanClock::time_point since;  // first seen as it is
  };

  void LookInto(const std::filesystem::path& folder, ScanClock::time_point now,
                std::map<std::filesystem::path, Seen>& found);
  bool IsLeftOutFolder(const std::filesystem::path& folder) const;

  ScanRules rules_;
  std::map<std::filesystem::path, Seen> files_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace ombrel::cli
