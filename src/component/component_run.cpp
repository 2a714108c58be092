// Runs of the component: starting tasks, stop, pause and resume, and the
// events the tasks raise through the main thread.
#include <QTimer>
#include <QtGlobal>
#include <stdexcept>
#include <vector>

#include "binding/library_log.h"
#include "binding/saturating_int.h"
#include "component/custom_ffmpeg_vcl.h"
#include "component/main_thread_queue.h"
#include "component/stopped_output.h"

namespace ombrel {
namespace {

// An output cut short (stopped, or ended early without a reason) gets its
// note; one that holds all its input had loses it. A failure left no
// output, nor did a task that never ran.
void NoteHowOutputsEnded(const TFFmpeg& task) {
  if (!task.Started() || task.ExceptionRaised()) return;
  const bool whole = task.Finished() || !task.TerminateMessage().empty();
  for (const std::string& name : task.WrittenOutputNames()) {
    if (name.empty()) continue;
    whole ? ForgetStoppedOutput(name) : NoteStoppedOutput(name);
  }
}

}  // namespace

template <typename Handler>
void TCustomFFmpegVCL::Raise(const TFFmpeg* task, Handler&& handler) {
  if (destroying_ || WasRemoved(task)) return;
  const int index = task != nullptr ? task->TaskIndex : -1;
  // A failing handler must not end the worker that waits for it.
  try {
    handler(index);
  } catch (const std::exception& error) {
    qWarning("An event handler failed: %s", error.what());
  } catch (...) {
    qWarning("An event handler failed.");
  }
}

// A hook handler's failure goes back to the engine, which logs it and
// stops hooking, instead of being dropped.
template <typename Handler>
void TCustomFFmpegVCL::RaiseHook(const TFFmpeg* task, Handler&& handler) {
  std::string failure;
  bool failed = false;
  Synchronize([&] {
    if (destroying_ || WasRemoved(task)) return;
    try {
      handler(task != nullptr ? task->TaskIndex : -1);
    } catch (const std::exception& error) {
      failed = true;
      failure = error.what();
    } catch (...) {
      failed = true;
      failure = "unknown error";
    }
  });
  if (failed) throw std::runtime_error(failure);
}

void TCustomFFmpegVCL::Start(int parallelCount) {
  if (run_ || tasks_.Count() == 0) return;
  ClearPendingLibraryText();
  std::vector<uint64_t> notRunYet;
  for (int i = 0; i < tasks_.Count(); ++i) {
    const TFFmpeg& task = tasks_.At(i);
    if (task.RunState() == TaskRunState::Idle) notRunYet.push_back(task.Serial);
  }
  run_.emplace(notRunYet);
  runPaused_ = false;
  runStopping_ = false;
  parallelCount_ = parallelCount;
  if (run_->TaskCount() == 0) {
    // Every task has run already: the run ends at once.
    QTimer::singleShot(0, this, [this] { RaiseRunEnd(); });
    return;
  }
  StartNextTask();
  // A task that fails at once may have ended the run already.
  for (int started = 1; run_ && run_->PendingCount() > 0 && started < parallelCount; ++started) {
    StartNextTask();
  }
}

bool TCustomFFmpegVCL::JoinRun(int index) {
  if (!run_ || runStopping_ || index < 0 || index >= tasks_.Count()) return false;
  const TFFmpeg& task = tasks_.At(index);
  if (task.RunState() != TaskRunState::Idle || run_->Contains(task.Serial)) return false;
  run_->Join(task.Serial);
  // Started and not yet reported: converting now, or about to.
  const int converting = run_->TaskCount() - run_->PendingCount() - run_->FinishedCount();
  // One at a time on the main thread: the task in hand moves the run on.
  if (parallelCount_ > 0 && converting < parallelCount_) StartNextTask();
  return true;
}

void TCustomFFmpegVCL::StartNextTask() {
  if (!run_ || run_->PendingCount() <= 0) return;
  TFFmpeg* next = nullptr;
  for (int i = 0; i < tasks_.Count() && next == nullptr; ++i) {
    if (run_->Waiting(tasks_.At(i).Serial)) next = &tasks_.At(i);
  }
  if (next == nullptr) return;
  run_->MarkStarted(next->Serial);
  if (parallelCount_ > 0) return RunTask(*next);
  QTimer::singleShot(100, this, [this, serial = next->Serial] {
    for (int i = 0; i < tasks_.Count(); ++i) {
      if (tasks_.At(i).Serial == serial) return RunTask(tasks_.At(i));
    }
    // Removed meanwhile: its run goes on without it.
    if (run_ && run_->Contains(serial)) ContinueRun();
  });
}

void TCustomFFmpegVCL::RunTask(TFFmpeg& task) {
  task.SetProgressInterval(int64_t{progressInterval_} * 1000);
  task.SetVerbosity(EngineLevelOf(logLevel_));
  task.SetThreadCount(CodecThreadCount());
  const bool threaded = parallelCount_ > 0;
  task.StartEngine(threaded, threadPriority_, runPaused_);
  // Removed by a handler while it ran here: free it now.
  if (!threaded) FreeEndedTasks();
}

void TCustomFFmpegVCL::ContinueRun() {
  if (!run_ || destroying_) return;
  if (run_->PendingCount() > 0) return StartNextTask();
  if (run_->AllReported()) RaiseRunEnd();
}

void TCustomFFmpegVCL::ForgetFromRun(const TFFmpeg& task) {
  if (!run_ || !run_->Contains(task.Serial)) return;
  run_->MarkRemoved(task.Serial);
  // Without a task left to end it, the run ends now.
  QTimer::singleShot(0, this, [this] {
    if (run_ && run_->AllReported()) RaiseRunEnd();
  });
}

void TCustomFFmpegVCL::RaiseRunEnd() {
  if (!run_) return;
  run_.reset();
  runPaused_ = false;
  runStopping_ = false;
  if (OnTerminate) Raise(nullptr, [&](int) { OnTerminate(-1, true, false, std::string()); });
  ClearPendingLibraryText();
}

void TCustomFFmpegVCL::RaiseTermination(TFFmpeg* task) {
  if (task == nullptr) return RaiseRunEnd();
  // The handler may remove the task, and free it when no thread of it runs
  // (it failed at its start on this thread): only its serial is used after.
  const uint64_t serial = task->Serial;
  // Counted before the handler.
  if (run_) run_->MarkReported(serial);
  if (OnTerminate) {
    Raise(task, [&](int index) {
      OnTerminate(index, task->Finished(), task->ExceptionRaised(), task->TerminateMessage());
    });
  }
  // It moves its own run on, even when it was removed since; never a later run.
  if (run_ && run_->Contains(serial)) ContinueRun();
}

void TCustomFFmpegVCL::StopAll() {
  if (run_) runStopping_ = true;
  for (int i = 0; i < tasks_.Count(); ++i) {
    TFFmpeg& task = tasks_.At(i);
    if (task.Running()) {
      task.RequestStop();
    } else if (run_ && run_->Contains(task.Serial) && task.RunState() == TaskRunState::Idle) {
      // Waiting, or its start scheduled: it ends without running.
      run_->MarkStarted(task.Serial);
      task.TerminateWithoutRunning();
    }
  }
}

void TCustomFFmpegVCL::PauseAll() {
  if (!run_) return;
  // Tasks that start later in this run start paused.
  runPaused_ = parallelCount_ > 0;
  for (int i = 0; i < tasks_.Count(); ++i) {
    TFFmpeg& task = tasks_.At(i);
    if (task.HasWorkerThread() && !task.PauseRequested()) task.SetPauseRequested(true);
  }
}

void TCustomFFmpegVCL::ResumeAll() {
  runPaused_ = false;
  for (int i = 0; i < tasks_.Count(); ++i) {
    TFFmpeg& task = tasks_.At(i);
    if (task.HasWorkerThread() && task.PauseRequested()) task.SetPauseRequested(false);
  }
}

void TCustomFFmpegVCL::DoLog(TFFmpeg* task, int engineLevel, const std::string& text) {
  if (!OnLog) return;
  Synchronize([&] {
    Raise(task, [&](int index) { OnLog(index, LogLevelFromEngine(engineLevel), text); });
  });
}

void TCustomFFmpegVCL::DoProgress(TFFmpeg* task, const ProgressReport& report) {
  if (!OnProgress) return;
  Synchronize([&] {
    Raise(task, [&](int index) {
      OnProgress(index, report.frameNumber, report.framesPerSecond,
                 SaturatingInt(report.currentDurationMs), report.quantizer, report.bitrateKbps,
                 report.currentSize, SaturatingInt(report.totalDurationMs));
    });
  });
}

void TCustomFFmpegVCL::DoTerminate(TFFmpeg* task) {
  // On the task's thread, as soon as its outputs are in place: the note
  // follows the rename as closely as it can.
  if (task != nullptr) NoteHowOutputsEnded(*task);
  Synchronize([&] { RaiseTermination(task); });
}

void TCustomFFmpegVCL::DoBeforeHook(TFFmpeg* task, int64_t pts, THookAction& hookAction) {
  if (!OnBeforeHook) return;
  RaiseHook(task, [&](int index) { OnBeforeHook(index, pts, hookAction); });
}

void TCustomFFmpegVCL::DoCustomHook(TFFmpeg* task, QImage& bitmap, int frameNumber, int64_t pts,
                                    bool& update, bool& stopHook) {
  if (!OnCustomHook) return;
  RaiseHook(task,
            [&](int index) { OnCustomHook(index, bitmap, frameNumber, pts, update, stopHook); });
}

}  // namespace ombrel
