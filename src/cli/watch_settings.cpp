/*
 * Checks the watch switches of a command line and turns them into WatchSettings, raising
 * UsageError at the first problem. Switches that need a watched folder are refused without one,
 * and a watched folder is refused together with files or a manifest. The folder is resolved before
 * --after is read, because a move target is compared with it. Switches not given keep the defaults
 * of WatchSettings.
 */
#include "cli/watch_settings.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "cli/output_folder.h"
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
  // from_chars stops at the first character it cannot use, so "5s" reads as 5 and only the end
  // check refuses it. It also accepts "nan", which passes both range comparisons, hence the
  // isfinite test.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(seconds) || seconds < 0 || seconds > kLongestSettleSeconds) {
    throw UsageError("--settle needs a number of seconds from 0 to 86400, not \"" + text + "\"");
  }
  // Rounded to the nearest millisecond: "1.5" gives 1500, and "0.0004" gives 0.
  return std::chrono::milliseconds(std::lround(seconds * 1000));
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
    // A source moved into the folder it came from would stay in the watch's sight.
    if (after.folder == watched) {
      throw UsageError("--after move: needs a folder other than the watched one");
    }
    return after;
  }
  throw UsageError("--after takes keep, delete or move:DIR, not \"" + text + "\"");
}

}  // namespace

// True for a lone --settle or --poll too, so that such a line can get the error about the missing
// --watch instead of passing as an ordinary run.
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
