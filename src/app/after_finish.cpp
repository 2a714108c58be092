/*
 * Settles the files of a run in two stages, acting through AfterFinishActions for deleting,
 * trashing, opening folders, testing media and powering off. TaskEnded deletes a stopped task's
 * output at once, but only records a verdict on the source and notes the folder of a good output.
 * RunEnded then acts on those two lists, empties them and comes last to the power-off. A source
 * shared by several tasks keeps one verdict, which a single bad task turns to no for the rest of
 * the run.
 */
#include "app/after_finish.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "binding/path_exists.h"
#include "component/stopped_output.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Makes two spellings of one path compare equal without following links: with /home/u as the
// current folder, "a/../b.mp4" becomes "/home/u/b.mp4". A path that cannot be made absolute is
// normalised as it stands.
fs::path Normal(const fs::path& file) {
  std::error_code error;
  const fs::path absolute = fs::absolute(file, error);
  return (error ? file : absolute).lexically_normal();
}

// The same file, also through links; when the file system cannot tell,
// paths that read the same count as the same file.
bool SameFile(const fs::path& one, const fs::path& other) {
  std::error_code error;
  const bool equivalent = fs::equivalent(one, other, error);
  return error ? Normal(one) == Normal(other) : equivalent;
}

bool FinishedWell(const TaskOutcome& outcome) { return outcome.Finished && !outcome.Exception; }

// All three flags must be off, so a failed or incomplete task keeps its partial output even with
// DelFileWhenCanceled on.
bool Stopped(const TaskOutcome& outcome) {
  return !outcome.Finished && !outcome.Exception && !outcome.Incomplete;
}

}  // namespace

AfterFinish::AfterFinish(AfterFinishSettings settings, AfterFinishActions& actions, LogLine log)
    : settings_(settings), actions_(actions), log_(std::move(log)) {}

void AfterFinish::TaskEnded(const TaskOutcome& outcome) {
  if (settings_.DelFileWhenCanceled && Stopped(outcome)) DeleteOutputOfStoppedTask(outcome);
  if (settings_.DeleteSourceWhenDone) JudgeSource(outcome);
  if (FinishedWell(outcome)) NoteOutputFolder(outcome.Output);
}

void AfterFinish::RunEnded(bool stoppedByUser) {
  if (settings_.DeleteSourceWhenDone) MoveReplacedSourcesToTrash();
  if (settings_.OpenFolderWhenDone) OpenOutputFolders();
  // Both lists belong to one run; kept, they would make the next RunEnded trash and open the same
  // items again.
  sources_.clear();
  finishedOutputFolders_.clear();
  if (!settings_.ShunDownWhenDone) return;
  if (stoppedByUser) {
    Log("The run was stopped, so the computer stays on.");
    return;
  }
  Log("Counting down to power off the computer.");
  actions_.PowerOffAfterCountdown();
}

void AfterFinish::DeleteOutputOfStoppedTask(const TaskOutcome& outcome) {
  // A task that never started has no output; a file that was there before
  // the run, or that is the source, belongs to the user.
  if (outcome.OutputExistedBeforeRun || !PathExists(outcome.Output)) return;
  if (PathExists(outcome.Source) && SameFile(outcome.Output, outcome.Source)) return;
  if (actions_.RemoveFile(outcome.Output)) {
    ForgetStoppedOutput(outcome.Output);
    Log("Deleted the target of the stopped task: " + outcome.Output.string());
  } else {
    Log("Could not delete the target of the stopped task: " + outcome.Output.string());
  }
}

void AfterFinish::JudgeSource(const TaskOutcome& outcome) {
  if (outcome.Source.empty()) return;
  bool replaced = FinishedWell(outcome);
  // A failed, stopped or incomplete task skips the checks and the log line, but its verdict is
  // still entered below.
  if (replaced) {
    const std::string reason = ReasonToKeepSource(outcome);
    if (!reason.empty()) {
      Log("Kept the source, " + reason + ": " + outcome.Source.string());
      replaced = false;
    }
  }
  const auto known = std::find_if(sources_.begin(), sources_.end(), [&](const SourceVerdict& v) {
    return SameFile(v.source, outcome.Source);
  });
  if (known == sources_.end()) {
    sources_.push_back({outcome.Source, replaced});
  } else {
    // A no sticks: when the tasks of one source end good, failed, good, the verdict goes true,
    // false, false and the source stays.
    known->replaced = known->replaced && replaced;
  }
}

// The media test comes last, so a missing or empty file is not opened for it. A size that cannot
// be read counts as empty, which keeps the source.
std::string AfterFinish::ReasonToKeepSource(const TaskOutcome& outcome) {
  std::error_code error;
  if (!PathExists(outcome.Output)) return "the output is missing";
  const auto size = fs::file_size(outcome.Output, error);
  if (error || size == 0) return "the output is empty";
  if (SameFile(outcome.Output, outcome.Source)) return "the output is the source itself";
  if (!actions_.OpensAsMedia(outcome.Output)) return "the output does not open as media";
  return {};
}

void AfterFinish::NoteOutputFolder(const fs::path& output) {
  if (output.empty()) return;
  // Normalising first makes out/a.mp4 and ./out/b.mp4 yield the same folder, so it is listed once.
  const fs::path folder = Normal(output).parent_path();
  if (std::find(finishedOutputFolders_.begin(), finishedOutputFolders_.end(), folder) ==
      finishedOutputFolders_.end()) {
    finishedOutputFolders_.push_back(folder);
  }
}

void AfterFinish::MoveReplacedSourcesToTrash() {
  for (const SourceVerdict& verdict : sources_) {
    if (!verdict.replaced) continue;
    if (actions_.MoveToTrash(verdict.source)) {
      Log("Moved the source to the trash: " + verdict.source.string());
    } else {
      Log("Could not move the source to the trash: " + verdict.source.string());
    }
  }
}

void AfterFinish::OpenOutputFolders() {
  for (const fs::path& folder : finishedOutputFolders_) {
    Log("Opening the output folder: " + folder.string());
    actions_.OpenFolder(folder);
  }
}

void AfterFinish::Log(const std::string& line) const {
  if (log_) log_(line);
}

}  // namespace ombrel
