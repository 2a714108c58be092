// What a watch has done, kept between its runs: one JSON line per source
// that ended, appended and flushed to the disk as it ends, in a file of the
// user's state folder named after the watched folder, the preset and the
// output folder. A restarted watch reads it, so that it converts no source
// twice and finds what came while it was down. The file is locked while a
// watch uses it: a second watch with the same settings is refused.
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "component/file_version.h"
#include "media/unique_fd.h"

namespace ombrel::cli {

// The state file cannot be made, read or locked.
class WatchStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What became of a version of a source.
struct WatchRecord {
  FileVersion source;
  std::filesystem::path output;  // empty: none
  std::string result;            // a result name of the run: "converted", ...
  // A failure the watch tries once more ("retry": true in the file): the
  // worker was killed from outside, not by its file. Older readers take it
  // as a failure, which is final.
  bool retry = false;
};

// <state folder>/watch/<16 hex digits>.jsonl, the digits a hash of the three.
std::filesystem::path WatchStateFile(const std::filesystem::path& stateFolder,
                                     const std::filesystem::path& watchedFolder, int preset,
                                     const std::string& outputFolder);

class WatchState {
 public:
  // Makes the file (and its folder) when missing, locks it and reads it.
  // Raises WatchStateError.
  explicit WatchState(std::filesystem::path file);

  const std::filesystem::path& File() const { return file_; }
  // Whether the version has ended in a way that is final: every result but
  // "stopped" (a stopped source is converted again) and a failure to be
  // tried once more.
  bool Done(const FileVersion& version) const;
  // Whether the version has had its one more try already (a record with
  // retry).
  bool Retried(const FileVersion& version) const { return retried_.contains(version); }
  // Appends the record and flushes it to the disk. Raises WatchStateError.
  void Record(const WatchRecord& record);

 private:
  void ReadRecords();
  void Remember(const FileVersion& version, const std::string& result, bool retry);

  std::filesystem::path file_;
  UniqueFd lock_;
  std::set<FileVersion> done_;
  std::set<FileVersion> retried_;
};

}  // namespace ombrel::cli
