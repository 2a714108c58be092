#include "cli/watch_run.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "cli/after_conversion.h"
#include "cli/output_folder.h"
#include "presets/settings_locations.h"
#include "presets/value_lists.h"

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// How often a polled folder is looked at.
constexpr milliseconds kPollInterval{2000};
// How often a folder inotify watches is looked at all the same: a change
// can slip by (a folder made and filled before its watch was added).
constexpr milliseconds kInotifyBackstop{30000};
// A file due to settle is looked at this long after it should have.
constexpr milliseconds kSettleMargin{50};

std::string OutputFolderKey(const RunSettings& settings) {
  if (settings.output.folder == kSameAsSource) return settings.output.folder;
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(fs::absolute(settings.output.folder), error);
  return error ? settings.output.folder : folder.string();
}

ScanRules RulesOf(const WatchSettings& watch, const RunSettings& settings) {
  ScanRules rules{watch.folder, watch.recursive, watch.excludes, {}};
  if (settings.output.folder != kSameAsSource)
    rules.leftOut.emplace_back(OutputFolderKey(settings));
  if (watch.after.kind == AfterConversion::Kind::kMove) rules.leftOut.push_back(watch.after.folder);
  return rules;
}

}  // namespace

WatchRun::WatchRun(WatchSettings watch, RunFile files, RunReporter& reporter, std::string program)
    : watch_(std::move(watch)),
      files_(std::move(files)),
      reporter_(reporter),
      state_(WatchStateFile(UserStateFolder(), watch_.folder, files_.settings->plan.number,
                            OutputFolderKey(*files_.settings))),
      scan_(RulesOf(watch_, *files_.settings)),
      changes_([this] { LookNow(); }),
      run_(*files_.settings, std::move(program), *this) {
  nextLook_.setSingleShot(true);
  QObject::connect(&nextLook_, &QTimer::timeout, [this] { LookNow(); });
}

int WatchRun::Run() {
  return run_.RunOpen([this] { Open(); });
}

void WatchRun::Open() {
  polling_ = watch_.poll || IsNetworkFolder(watch_.folder) || !changes_.Watch({watch_.folder});
  reporter_.Watching(watch_.folderAsGiven, polling_ ? "polling" : "inotify", state_.File());
  LookNow();
}

void WatchRun::LookNow() {
  if (run_.Stopping()) return;
  const ScanClock::time_point now = ScanClock::now();
  if (!scan_.Look(now)) {
    Log(nullptr, TLogLevel::llError, "the watched folder is gone: " + watch_.folderAsGiven);
    return run_.Close(true);
  }
  if (!polling_ && watch_.recursive) changes_.Watch(scan_.Folders());
  for (const FileVersion& version : scan_.Settled(now, watch_.settle)) {
    if (run_.Stopping()) return;
    if (!Taken(version)) Take(version);
  }
  LookAgainLater(now);
}

void WatchRun::LookAgainLater(ScanClock::time_point now) {
  ScanClock::time_point next = now + (polling_ ? kPollInterval : kInotifyBackstop);
  if (const auto settles = scan_.NextSettling(now, watch_.settle)) {
    next = std::min(next, *settles + kSettleMargin);
  }
  const auto wait = std::chrono::duration_cast<milliseconds>(next - ScanClock::now());
  nextLook_.start(std::max(wait, milliseconds(0)));
}

bool WatchRun::Taken(const FileVersion& version) const {
  if (taken_.contains(version)) return true;
  // A file changed while its conversion runs waits for that one to end.
  const bool converting = std::ranges::any_of(
      converting_, [&](const auto& entry) { return entry.second.path == version.path; });
  return converting || state_.Done(version);
}

void WatchRun::Take(const FileVersion& version) {
  taken_.insert(version);
  // Named as the folder was given, as files of the command line are.
  const std::string name =
      (fs::path(watch_.folderAsGiven) / version.path.lexically_relative(watch_.folder)).string();
  converting_.insert_or_assign(name, version);
  RunFile file = files_;
  file.input = name;
  run_.Add(file);
}

void WatchRun::Refused(const FileJob& job) {
  reporter_.Refused(job);
  FileEnded(job);
}

void WatchRun::Ended(const FileJob& job) {
  reporter_.Ended(job);
  FileEnded(job);
}

void WatchRun::FileEnded(const FileJob& job) {
  const auto entry = converting_.find(job.input);
  if (entry == converting_.end()) return;
  const FileVersion source = entry->second;
  converting_.erase(entry);
  // A later version of the file waited for this conversion: it is looked
  // at now, not at the next change.
  if (!run_.Stopping()) nextLook_.start(0);
  try {
    state_.Record({source, job.outputSize >= 0 ? job.output : fs::path(), StateName(job.state)});
  } catch (const WatchStateError& error) {
    // Without its state a later watch would convert this file again.
    Log(nullptr, TLogLevel::llError, error.what());
    return run_.Close(true);
  }
  if (job.state != JobState::kConverted) return;
  try {
    const std::string done = ApplyAfterConversion(watch_.after, source);
    if (!done.empty()) Log(&job, TLogLevel::llInfo, done);
  } catch (const AfterConversionError& error) {
    Log(&job, TLogLevel::llError, std::string("the source was converted, but ") + error.what());
  }
}

void WatchRun::Log(const FileJob* job, TLogLevel level, const std::string& text) {
  if (level <= files_.settings->logLevel) reporter_.Logged(job, level, text);
}

}  // namespace ombrel::cli
