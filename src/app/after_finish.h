// What happens to files once their conversions end, as the four
// after-finish switches ask: the target of a stopped task is deleted, a
// converted source goes to the trash, output folders open, the computer
// powers off. A source is touched only when its own task finished without
// error and its output exists, is not empty and opens as media.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "presets/after_finish_settings.h"

namespace ombrel {

// The desktop side of the rules; tests replace it.
class AfterFinishActions {
 public:
  virtual ~AfterFinishActions() = default;
  virtual bool OpensAsMedia(const std::filesystem::path& file) = 0;
  virtual bool RemoveFile(const std::filesystem::path& file) = 0;
  virtual bool MoveToTrash(const std::filesystem::path& file) = 0;
  virtual void OpenFolder(const std::filesystem::path& folder) = 0;
  // Counts down, lets the user cancel, then asks the session to power off.
  virtual void PowerOffAfterCountdown() = 0;
};

// How one task ended, with what the main window knows of its files.
struct TaskOutcome {
  std::filesystem::path Source;
  std::filesystem::path Output;
  bool Finished = false;   // AFinished of the termination
  bool Exception = false;  // AException of the termination
  // Not finished, not failed, but not stopped either: its input ended
  // early, and the output holds what came before.
  bool Incomplete = false;
  // The output file was there before the run started: it is never deleted.
  bool OutputExistedBeforeRun = false;
};

// One object per run, on the main thread.
//
// A stopped task (neither finished nor failed) loses its output when
// DelFileWhenCanceled is on, unless the file was there before the run or is
// the source itself; a task that never started has no output to lose.
//
// Sources go to the trash when the run ends, not when their task ends: the
// same file may be the source of several tasks (one per preset), and it is
// trashed only when every one of them finished with a good output. Output
// folders open when the run ends, each once, in the order their first
// finished task ended; the power-off countdown starts last, and only when
// the user did not stop the run.
class AfterFinish {
 public:
  using LogLine = std::function<void(const std::string&)>;

  // settings: as read when the run starts. log receives one line per action
  // taken or failed, and one for each finished task whose source is kept
  // because its output is not good enough.
  AfterFinish(AfterFinishSettings settings, AfterFinishActions& actions, LogLine log);

  // A task of the run ended.
  void TaskEnded(const TaskOutcome& outcome);
  // The run ended; stoppedByUser: Stop was pressed during it.
  void RunEnded(bool stoppedByUser);

 private:
  // Every source of the run's tasks, and whether all its tasks so far
  // finished with an output good enough to replace it.
  struct SourceVerdict {
    std::filesystem::path source;
    bool replaced = true;
  };

  void DeleteOutputOfStoppedTask(const TaskOutcome& outcome);
  void JudgeSource(const TaskOutcome& outcome);
  // Why the output may not replace the source; empty when it may.
  std::string ReasonToKeepSource(const TaskOutcome& outcome);
  void NoteOutputFolder(const std::filesystem::path& output);
  void MoveReplacedSourcesToTrash();
  void OpenOutputFolders();
  void Log(const std::string& line) const;

  AfterFinishSettings settings_;
  AfterFinishActions& actions_;
  LogLine log_;
  std::vector<SourceVerdict> sources_;
  std::vector<std::filesystem::path> finishedOutputFolders_;
};

}  // namespace ombrel
