// Watching a folder: each media file that comes into it is converted once,
// when it has settled, by an open ConversionRun. The folder is looked at
// when inotify tells of a change and when a file is due to settle, else
// every few seconds (polling: asked for, or a network folder). What ended
// is written to the watch's state at once, so that a restarted watch goes
// on where this one stopped. A signal ends the watch as it ends a run.
#pragma once

#include <QTimer>
#include <map>
#include <set>
#include <string>

#include "cli/conversion_run.h"
#include "cli/folder_scan.h"
#include "cli/folder_watch.h"
#include "cli/run_reporter.h"
#include "cli/watch_settings.h"
#include "cli/watch_state.h"

namespace ombrel::cli {

// Needs a QCoreApplication on the calling thread.
class WatchRun : private RunReporter {
 public:
  // files: the command line and settings each file is converted with.
  // Raises WatchStateError (the state file cannot be had).
  WatchRun(WatchSettings watch, RunFile files, RunReporter& reporter, std::string program);

  // Returns the exit code as ConversionRun::RunOpen. Raises RunSetupError.
  int Run();

 private:
  void Open();
  void LookNow();
  void LookAgainLater(ScanClock::time_point now);
  bool Taken(const FileVersion& version) const;
  void Take(const FileVersion& version);
  // A file of the watch ended: its record, then --after.
  void FileEnded(const FileJob& job);
  void Log(const FileJob* job, TLogLevel level, const std::string& text);

  // RunReporter: what the run tells goes on to reporter_; ends are kept.
  void Began() override { reporter_.Began(); }
  void Refused(const FileJob& job) override;
  void Started(const FileJob& job) override { reporter_.Started(job); }
  void Progressed(const FileJob& job) override { reporter_.Progressed(job); }
  void Ended(const FileJob& job) override;
  void Logged(const FileJob* job, TLogLevel level, const std::string& text) override {
    reporter_.Logged(job, level, text);
  }
  void Tick(const std::vector<FileJob>& jobs) override { reporter_.Tick(jobs); }
  void Finished(const std::vector<FileJob>& jobs, bool stopped) override {
    reporter_.Finished(jobs, stopped);
  }

  WatchSettings watch_;
  RunFile files_;
  RunReporter& reporter_;
  WatchState state_;
  FolderScan scan_;
  FolderWatch changes_;
  ConversionRun run_;
  QTimer nextLook_;
  bool polling_ = false;
  // The files given to the run and not ended yet, by their name in it.
  std::map<std::string, FileVersion> converting_;
  // The versions taken by this watch.
  std::set<FileVersion> taken_;
};

}  // namespace ombrel::cli
