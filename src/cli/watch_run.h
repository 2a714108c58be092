// Watching a folder: each media file that comes into it is converted once,
// when it has settled (unchanged for the settle time, and held open for
// writing by no process /proc shows), by an open ConversionRun. The folder
// is looked at when inotify tells of a change and when a file is due to
// settle, else every few seconds (polling: asked for, or a network folder).
// What ended is written to the watch's state at once, so that a restarted
// watch goes on where this one stopped. A file whose worker was killed from
// outside (SIGKILL: the out-of-memory killer) is converted once more. A
// signal ends the watch as it ends a run; so does a watched folder, an
// output folder or a state file that is gone, as a failure.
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
  // writerWaited: a settled file was left because a process writes it.
  void LookAgainLater(ScanClock::time_point now, bool writerWaited);
  bool Taken(const FileVersion& version) const;
  void Take(const FileVersion& version);
  // Whether the file's conversion is tried once more: its worker was
  // killed from outside, and this version has not had its one more try.
  bool TriesAgain(const FileJob& job) const;
  // A file of the watch ended: its record, then --after.
  void FileEnded(const FileJob& job, bool retry);
  bool OutputFolderGone() const;
  // Ends the watch as a failure; reason is its summary's.
  void Fail(const std::string& reason);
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
  void Finished(const std::vector<FileJob>& jobs, const RunEnd& end) override {
    reporter_.Finished(jobs, {end.interrupted, failure_});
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
  // Why the watch could not go on; empty while it can.
  std::string failure_;
};

}  // namespace ombrel::cli
