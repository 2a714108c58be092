// One conversion task of the component: an engine with the two option
// records it was made from, its own probe, and the run state of its one run.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "component/component_types.h"
#include "component/size_target.h"
#include "engine/custom_ffmpeg.h"
#include "engine/engine_events.h"
#include "probe/av_probe.h"
#include "records/task_options.h"

namespace ombrel {

class TCustomFFmpegVCL;

// Listed and never started -> running -> terminated; a task stopped before
// it started goes through TerminationPending while a helper reports it.
enum class TaskRunState { Idle, Running, TerminationPending, Terminated };

enum class TaskHook { None, Custom, Before };

class TFFmpeg : public TCustomFFmpeg, private EngineEvents {
 public:
  // Every message, progress report and termination goes to component.
  explicit TFFmpeg(TCustomFFmpegVCL& component);
  // The task's thread must have ended (ThreadsEnded).
  ~TFFmpeg() override;

  // Position in the task list: the index of every event; -1 unlisted.
  int TaskIndex = -1;
  // Tells this task from every other of its component, for its whole life.
  uint64_t Serial = 0;
  // The kernel id of the thread converting now; 0 when none.
  std::atomic<uint32_t> ThreadId{0};
  TInputOptions InputOptions;
  TOutputOptions OutputOptions;
  TaskHook Hook = TaskHook::None;
  // The size its output must stay under (OutputOptions.TargetSize), as
  // planned when the output was set.
  std::optional<SizeTargetPlan> SizeTarget;

  // Attached to the opened input until the task starts.
  TAVProbe& Probe() { return probe_; }

  TaskRunState RunState() const { return runState_.load(); }
  bool Running() const { return RunState() == TaskRunState::Running; }
  bool Terminated() const { return RunState() == TaskRunState::Terminated; }
  bool ExceptionRaised() const { return exceptionRaised_; }
  // Whether its conversion was started (it ran, or failed at its start);
  // false for a task that ended without running (main thread).
  bool Started() const { return started_; }
  const std::string& TerminateMessage() const { return terminateMessage_; }
  // Whether it runs on a worker thread of its own.
  bool HasWorkerThread() const { return Running() && threaded_; }

  // Runs the task once: on a new worker thread of the given priority
  // (paused from the start when paused), or on the calling thread before
  // returning. Does nothing when the task has run or is running. A task
  // without input or output terminates at once with the reason.
  void StartEngine(bool threaded, TConvertPriority priority, bool paused);
  // Reports the termination of a task that never started from a helper
  // thread, after releasing its files.
  void TerminateWithoutRunning();

  // Whether no thread of the task runs any more; then JoinThread returns at once.
  bool ThreadsEnded() const { return !threadBusy_.load(); }
  void JoinThread();

 private:
  void OnLog(int level, const std::string& text) override;
  bool ReceivesProgress() const override { return true; }
  void OnProgress(const ProgressReport& report) override;
  bool HasBeforeHook() const override { return Hook == TaskHook::Before; }
  void OnBeforeHook(int64_t time, int& action) override;
  bool HasCustomHook() const override { return Hook == TaskHook::Custom; }
  void OnCustomHook(Bgr24Image& bitmap, int frameNumber, int64_t time, bool& update,
                    bool& stop) override;

  void FailAtStart(const std::string& message);
  void Execute();
  // The first of two passes; whether it ran to its end. Raises
  // FFMpegException when it fails or shows that the target cannot be kept.
  bool RunFirstPassOf(const SizeTargetPlan& plan);
  // Progress of a pass as progress of the whole task: each pass is half.
  ProgressReport WholeTaskProgress(const ProgressReport& report, int pass) const;
  void TerminateStep();
  void RunThread(TConvertPriority priority, void (TFFmpeg::*body)());

  TCustomFFmpegVCL& component_;
  TAVProbe probe_;
  std::atomic<TaskRunState> runState_{TaskRunState::Idle};
  bool threaded_ = false;
  bool started_ = false;
  bool exceptionRaised_ = false;
  std::string terminateMessage_;
  std::atomic<bool> threadBusy_{false};
  // The pass running now: 0 when the task has one, else 1 or 2.
  int pass_ = 0;
  std::thread thread_;
};

}  // namespace ombrel
