// The conversion component: the one door through which a front end drives
// the engine. It keeps the task list (one engine per input file), turns the
// two option records of each task into engine settings, runs the tasks on
// worker threads (or on the main thread) and raises its events on the main
// thread: per task its log lines and progress in order and one termination
// last, then one termination with index -1 per run.
//
// Every operation is called on the main thread, the thread of the
// QCoreApplication, whose event loop must run for the events to arrive.
// Handlers may call any operation, ClearTasks and RemoveTask included.
#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "component/component_types.h"
#include "component/ffmpeg_list.h"
#include "component/run_task_states.h"
#include "engine/engine_events.h"
#include "probe/av_probe.h"
#include "records/task_options.h"

namespace ombrel {

class TCustomFFmpegVCL : public QObject {
 public:
  explicit TCustomFFmpegVCL(QObject* parent = nullptr);
  // Stops the run, waits for every thread of every task, then frees them.
  ~TCustomFFmpegVCL() override;

  std::string About;

  // Binds the media libraries (once) and routes their log to the tasks'
  // events; false with LastError when they cannot be bound.
  bool LoadLibraries(const std::filesystem::path& folder, bool useVersionSuffix);

  TLogLevel LogLevel() const { return logLevel_; }
  void SetLogLevel(TLogLevel level);
  // Milliseconds between progress events; never below 100.
  int ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(int milliseconds);
  TConvertPriority ThreadPriority() const { return threadPriority_; }
  void SetThreadPriority(TConvertPriority priority) { threadPriority_ = priority; }
  // Copied into each new task: show its pictures in the preview.
  bool Preview() const { return preview_; }
  void SetPreview(bool preview) { preview_ = preview; }
  // Codec threads of each task the component starts; 0 or less: the
  // processors this process may use, shared among the files converting at
  // once (Start's parallel count; a task's option "threads" still wins).
  int CodecThreads() const { return codecThreads_; }
  void SetCodecThreads(int threads) { codecThreads_ = threads; }

  // A task for one input file: its position, or -1 with LastError. With a
  // record, an empty FileName is filled in the caller's record. A name that
  // exists as a local file opens that file ("pipe:1.mp4" too); other names
  // go to the libraries' protocols (LocalInputName). A signal's stop of the
  // process (RequestProcessStop) ends a wait for the input.
  int AddTask(const std::string& fileName, TInputOptions* inputOptions = nullptr);
  // Configures the output of task index and creates the file; false with
  // LastError (the task stays listed for the caller to remove). A name in an
  // existing folder is a local file (LocalOutputName).
  bool SetOutput(int index, const std::string& fileName, TOutputOptions* outputOptions = nullptr);
  // A running task is stopped; later tasks move up. Its events end here.
  void RemoveTask(int index);
  void ClearTasks();
  int TaskCount() const { return tasks_.Count(); }
  TFFmpeg& Task(int index) { return tasks_.At(index); }

  // Runs the listed tasks that have not run yet, parallelCount at a time
  // on worker threads; 0 or less: one at a time on the main thread, each
  // 100 ms after the previous one ended. Ignored while a run goes on.
  void Start(int parallelCount);
  // Task index, added while a run goes on, takes part in it: it starts as
  // soon as fewer than the run's parallel count convert (paused while the
  // run is), else when its turn comes. False, and nothing changes, when no
  // run goes on, the run is being stopped, or the task has run or is in the
  // run already.
  bool JoinRun(int index);
  void StopAll();
  void PauseAll();
  void ResumeAll();

  const std::string& LastError() const { return lastError_; }
  TAVProbe& Probe() { return probe_; }

  TBeforeHookEvent OnBeforeHook;
  TCustomHookEvent OnCustomHook;
  TLogEvent OnLog;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;

  // --- Entry points of the tasks, called on the thread that runs them
  // (task none: a line of no task) ---
  virtual void DoBeforeHook(TFFmpeg* task, int64_t pts, THookAction& hookAction);
  virtual void DoCustomHook(TFFmpeg* task, QImage& bitmap, int frameNumber, int64_t pts,
                            bool& update, bool& stopHook);
  virtual void DoLog(TFFmpeg* task, int engineLevel, const std::string& text);
  virtual void DoProgress(TFFmpeg* task, const ProgressReport& report);
  virtual void DoTerminate(TFFmpeg* task);

  // The listed or removed task converting on a thread; none when there is
  // none (any thread).
  TFFmpeg* TaskOfThread(uint32_t threadId) const;
  // A task's thread has ended (any thread).
  void TaskThreadEnded();

 private:
  // Runs handler with the task's position unless the task was removed or
  // the component is going away; what the handler raises is dropped.
  template <typename Handler>
  void Raise(const TFFmpeg* task, Handler&& handler);
  template <typename Handler>
  void RaiseHook(const TFFmpeg* task, Handler&& handler);
  void RaiseTermination(TFFmpeg* task);
  void RaiseRunEnd();
  void ContinueRun();
  void StartNextTask();
  void RunTask(TFFmpeg& task);
  void ForgetFromRun(const TFFmpeg& task);
  // Taken out of the list while its thread still runs: its events are dropped.
  bool WasRemoved(const TFFmpeg* task) const { return removedTasks_.Contains(task); }
  void FreeEndedTasks();
  void StopAndJoinEveryTask();
  int CodecThreadCount() const;

  TLogLevel logLevel_ = TLogLevel::llInfo;
  int progressInterval_ = 500;
  TConvertPriority threadPriority_ = TConvertPriority::Normal;
  bool preview_ = false;
  int codecThreads_ = 0;
  std::string lastError_;
  TAVProbe probe_;
  TFFmpegList tasks_;
  // Removed tasks whose threads still run; freed when they have ended.
  TFFmpegList removedTasks_;

  // The current run: none between runs.
  std::optional<RunTaskStates> run_;
  int parallelCount_ = 0;
  bool runPaused_ = false;
  bool runStopping_ = false;  // StopAll was called during the current run
  bool destroying_ = false;
};

}  // namespace ombrel
