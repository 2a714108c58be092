#include "cli/watch_settings.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "cli/usage_error.h"

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

bool AnyWatchSwitch(const WatchSwitches& watch) {
  return watch.recursive || watch.settle || !watch.excludes.empty() || watch.poll || watch.after;
}

// A day at most: a longer wait is a typing error.
constexpr double kLongestSettleSeconds = 86400;

std::chrono::milliseconds SettleOf(const std::string& text) {
  double seconds = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(seconds) || seconds < 0 || seconds > kLongestSettleSeconds) {
    throw UsageError("--settle needs a number of seconds from 0 to 86400, not \"" + text + "\"");
  }
  return std::chrono::milliseconds(std::lround(seconds * 1000));
}

// An existing folder, absolute and without . or .., that this user can read
// (write: and write into).
fs::path CheckedFolder(const std::string& what, const std::string& text, bool write) {
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(fs::absolute(text), error);
  if (error || !fs::exists(folder, error)) throw UsageError(what + " does not exist: " + text);
  if (!fs::is_directory(folder, error)) throw UsageError(what + " is not a folder: " + text);
  const int access = write ? (W_OK | X_OK) : (R_OK | X_OK);
  if (::access(folder.c_str(), access) != 0) {
    throw UsageError(what + (write ? " cannot be written: " : " cannot be read: ") + text);
  }
  return folder;
}

AfterConversion AfterOf(const std::string& text, const fs::path& watched) {
  if (text == "keep") return {};
  if (text == "delete") return {AfterConversion::Kind::kDelete, {}};
  constexpr std::string_view kMove = "move:";
  if (text.starts_with(kMove)) {
    const std::string folder = text.substr(kMove.size());
    if (folder.empty()) throw UsageError("--after move: needs a folder, e.g. move:done");
    AfterConversion after{AfterConversion::Kind::kMove,
                          CheckedFolder("the folder of --after", folder, true)};
    if (after.folder == watched) {
      throw UsageError("--after move: needs a folder other than the watched one");
    }
    return after;
  }
  throw UsageError("--after takes keep, delete or move:DIR, not \"" + text + "\"");
}

}  // namespace

bool WatchAsked(const CommandLine& line) { return line.watch.folder || AnyWatchSwitch(line.watch); }

WatchSettings WatchSettingsOf(const CommandLine& line) {
  const WatchSwitches& watch = line.watch;
  if (!watch.folder) {
    if (AnyWatchSwitch(watch)) {
      throw UsageError("--recursive, --settle, --exclude, --poll and --after need --watch");
    }
    throw UsageError("no folder to watch");
  }
  if (!line.files.empty() || line.manifest) {
    throw UsageError("--watch takes no files and no manifest: it converts what comes");
  }
  WatchSettings settings;
  settings.folderAsGiven = *watch.folder;
  settings.folder = CheckedFolder("the watched folder", *watch.folder, false);
  settings.recursive = watch.recursive;
  if (watch.settle) settings.settle = SettleOf(*watch.settle);
  settings.excludes = watch.excludes;
  settings.poll = watch.poll;
  if (watch.after) settings.after = AfterOf(*watch.after, settings.folder);
  return settings;
}

}  // namespace ombrel::cli
