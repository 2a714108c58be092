/*
 * Finds the files of a folder that have stopped changing. Each Look walks the folder and builds a
 * new map, carrying over from the last one the time since when a file has had its present size and
 * modification time. Settled and NextSettling then work on that map without touching the disk, so
 * Look must come first, and all three need times of the same clock.
 */
#include "cli/folder_scan.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <optional>
#include <regex>
#include <string_view>
#include <system_error>

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kPartialEndings = {".part", ".crdownload", ".download",
                                                             ".partial"};

bool IsPartialDownload(const std::string& name) {
  return std::ranges::any_of(kPartialEndings,
                             [&](std::string_view ending) { return name.ends_with(ending); });
}

// The whole stem must match: "clip_(new).mp4" and "clip_(new_2).mp4" do, "clip_(new_).mp4" does
// not. This keeps finished outputs from being taken as inputs.
bool IsOutputName(const std::string& name) {
  static const std::regex kOutputStem(R"(.*_\(new(_[0-9]+)?\))");
  return std::regex_match(fs::path(name).stem().string(), kOutputStem);
}

// Patterns see the bare name, not the path; fnmatch returns 0 for a match.
bool IsExcluded(const std::string& name, const std::vector<std::string>& excludes) {
  return std::ranges::any_of(excludes, [&](const std::string& pattern) {
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
  });
}

}  // namespace

bool LeftOutName(const std::string& name, const std::vector<std::string>& excludes) {
  // The test for an empty name must stay first, as front() needs a character.
  return name.empty() || name.front() == '.' || IsPartialDownload(name) || IsOutputName(name) ||
         IsExcluded(name, excludes);
}

bool FolderScan::Look(ScanClock::time_point now) {
  std::error_code error;
  // On failure the files and folders of the last look stay as they were.
  if (!fs::is_directory(rules_.folder, error)) return false;
  std::map<fs::path, Seen> found;
  folders_.clear();
  LookInto(rules_.folder, now, found);
  // Replaced after the walk, because LookInto compares with the old map. Files that are gone drop
  // out here.
  files_ = std::move(found);
  return true;
}

void FolderScan::LookInto(const fs::path& folder, ScanClock::time_point now,
                          std::map<fs::path, Seen>& found) {
  folders_.push_back(folder);
  std::error_code error;
  fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    std::error_code statError;
    // Folders are gone into only as themselves, never through a link: a
    // link to a folder above would be a loop.
    if (entry.is_directory(statError) && !entry.is_symlink(statError)) {
      if (rules_.recursive && name.front() != '.' && !IsLeftOutFolder(entry.path())) {
        LookInto(entry.path(), now, found);
      }
      continue;
    }
    if (!entry.is_regular_file(statError) || LeftOutName(name, rules_.excludes)) continue;
    const std::optional<FileVersion> version = CurrentVersion(entry.path());
    // Gone or unreadable since it was listed; should it come back, its wait starts anew.
    if (!version) continue;
    const auto before = files_.find(version->path);
    const bool unchanged = before != files_.end() && before->second.version == *version;
    // A new or changed file starts its wait at this look, whatever its modification time says.
    found.emplace(version->path, Seen{*version, unchanged ? before->second.since : now});
  }
}

bool FolderScan::IsLeftOutFolder(const fs::path& folder) const {
  // Paths are compared as written, so a left-out folder must be spelled as the walk builds it,
  // starting from rules_.folder.
  return std::ranges::find(rules_.leftOut, folder) != rules_.leftOut.end();
}

// A file seen since second 10 with a settle time of 5 is listed from second 15 on, and again at
// each call while it stays unchanged.
std::vector<FileVersion> FolderScan::Settled(ScanClock::time_point now,
                                             ScanClock::duration settle) const {
  std::vector<FileVersion> settled;
  for (const auto& [path, seen] : files_) {
    if (now - seen.since >= settle) settled.push_back(seen.version);
  }
  return settled;
}

std::optional<ScanClock::time_point> FolderScan::NextSettling(ScanClock::time_point now,
                                                              ScanClock::duration settle) const {
  std::optional<ScanClock::time_point> next;
  for (const auto& [path, seen] : files_) {
    const ScanClock::time_point settles = seen.since + settle;
    // Strictly later than now: a file due exactly now already counts as settled above. None means
    // no file is still waiting.
    if (settles > now && (!next || settles < *next)) next = settles;
  }
  return next;
}

}  // namespace ombrel::cli
