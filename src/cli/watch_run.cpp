#include "cli/watch_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/after_conversion.h"
#include "cli/open_writers.h"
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

std::string OutputFolderGoneText(const RunSettings& settings) {
  return "the output folder is gone: " + settings.output.folder;
}

std::vector<fs::path> PathsOf(const std::vector<FileVersion>& versions) {
  std::vector<fs::path> paths;
  for (const FileVersion& version : versions) paths.push_back(version.path);
  return paths;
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
  if (!scan_.Look(now)) return Fail("the watched folder is gone: " + watch_.folderAsGiven);
  if (OutputFolderGone()) return Fail(OutputFolderGoneText(*files_.settings));
  if (!polling_ && watch_.recursive) changes_.Watch(scan_.Folders());
  std::vector<FileVersion> settled;
  for (const FileVersion& version : scan_.Settled(now, watch_.settle)) {
    if (!Taken(version)) settled.push_back(version);
  }
  // A pause of a copy or a download can last longer than the settle time.
  const std::set<fs::path> beingWritten = FilesOpenForWriting(PathsOf(settled));
  for (const FileVersion& version : settled) {
    if (run_.Stopping()) return;
    if (!beingWritten.contains(version.path)) Take(version);
  }
  LookAgainLater(now, !beingWritten.empty());
}

void WatchRun::LookAgainLater(ScanClock::time_point now, bool writerWaited) {
  ScanClock::time_point next = now + (polling_ || writerWaited ? kPollInterval : kInotifyBackstop);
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
  FileEnded(job, false);
}

void WatchRun::Ended(const FileJob& job) {
  if (!TriesAgain(job)) {
    reporter_.Ended(job);
    return FileEnded(job, false);
  }
  FileJob told = job;
  told.message += "; the watch converts it once more";
  reporter_.Ended(told);
  FileEnded(job, true);
}

bool WatchRun::TriesAgain(const FileJob& job) const {
  const auto entry = converting_.find(job.input);
  return job.state == JobState::kFailed && job.workerSignal == SIGKILL &&
         entry != converting_.end() && !state_.Retried(entry->second);
}

void WatchRun::FileEnded(const FileJob& job, bool retry) {
  const auto entry = converting_.find(job.input);
  if (entry == converting_.end()) return;
  const FileVersion source = entry->second;
  converting_.erase(entry);
  // A later version of the file waited for this conversion: it is looked
  // at now, not at the next change; so is the file tried once more.
  if (!run_.Stopping()) nextLook_.start(0);
  if (retry) taken_.erase(source);
  // A file that failed for want of its output folder is not done: a watch
  // started once the folder is back converts it.
  if (job.state == JobState::kFailed && OutputFolderGone()) {
    return Fail(OutputFolderGoneText(*files_.settings));
  }
  try {
    state_.Record(
        {source, job.outputSize >= 0 ? job.output : fs::path(), StateName(job.state), retry});
  } catch (const WatchStateError& error) {
    // Without its state a later watch would convert this file again.
    return Fail(error.what());
  }
  if (job.state != JobState::kConverted) return;
  try {
    const std::string done = ApplyAfterConversion(watch_.after, source);
    if (!done.empty()) Log(&job, TLogLevel::llInfo, done);
  } catch (const AfterConversionError& error) {
    Log(&job, TLogLevel::llError, std::string("the source was converted, but ") + error.what());
  }
}

bool WatchRun::OutputFolderGone() const {
  const std::string& folder = files_.settings->output.folder;
  std::error_code error;
  return folder != kSameAsSource && !fs::is_directory(folder, error);
}

void WatchRun::Fail(const std::string& reason) {
  if (failure_.empty()) failure_ = reason;
  Log(nullptr, TLogLevel::llError, reason);
  run_.Close(true);
}

void WatchRun::Log(const FileJob* job, TLogLevel level, const std::string& text) {
  if (level <= files_.settings->logLevel) reporter_.Logged(job, level, text);
}

}  // namespace ombrel::cli
