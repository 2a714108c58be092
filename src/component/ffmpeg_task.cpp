#include "component/ffmpeg_task.h"

#include <QImage>

#include "component/custom_ffmpeg_vcl.h"
#include "component/first_pass.h"
#include "component/thread_identity.h"

namespace ombrel {

TFFmpeg::TFFmpeg(TCustomFFmpegVCL& component) : component_(component) { SetEvents(this); }

TFFmpeg::~TFFmpeg() {
  JoinThread();
  probe_.Close();
  // What the engine logs while it closes its files goes nowhere now.
  SetEvents(nullptr);
}

void TFFmpeg::StartEngine(bool threaded, TConvertPriority priority, bool paused) {
  if (RunState() != TaskRunState::Idle) return;
  started_ = true;
  // The input the probe looks at is the engine's from now on.
  probe_.Close();
  if (OutputFileCount() == 0) return FailAtStart("Must supply at least one output file");
  if (InputFileCount() == 0) return FailAtStart("Must supply at least one input file");
  exceptionRaised_ = false;
  terminateMessage_.clear();
  threaded_ = threaded;
  SetPauseRequested(paused && threaded);
  runState_ = TaskRunState::Running;
  threadBusy_ = true;
  if (threaded) {
    thread_ = std::thread(&TFFmpeg::RunThread, this, priority, &TFFmpeg::Execute);
    return;
  }
  ThreadId = CurrentThreadId();
  Execute();
  ThreadId = 0;
  threadBusy_ = false;
}

void TFFmpeg::TerminateWithoutRunning() {
  if (RunState() != TaskRunState::Idle) return;
  probe_.Close();
  runState_ = TaskRunState::TerminationPending;
  threadBusy_ = true;
  thread_ = std::thread(&TFFmpeg::RunThread, this, TConvertPriority::Idle, &TFFmpeg::TerminateStep);
}

void TFFmpeg::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

void TFFmpeg::OnLog(int level, const std::string& text) { component_.DoLog(this, level, text); }

void TFFmpeg::OnProgress(const ProgressReport& report) {
  component_.DoProgress(this, WholeTaskProgress(report, pass_));
}

ProgressReport TFFmpeg::WholeTaskProgress(const ProgressReport& report, int pass) const {
  if (pass == 0) return report;
  ProgressReport whole = report;
  const int64_t total = report.totalDurationMs >= 0
                            ? report.totalDurationMs
                            : static_cast<int64_t>(SizeTarget->Seconds() * 1000);
  whole.totalDurationMs = total;
  whole.currentDurationMs = (pass == 1 ? 0 : total / 2) + report.currentDurationMs / 2;
  // The first pass writes nothing of the output.
  if (pass == 1) whole.currentSize = 0;
  return whole;
}

bool TFFmpeg::RunFirstPassOf(const SizeTargetPlan& plan) {
  OnLog(1, "First of two passes: the pictures are measured for a size target");
  plan.MakeStatisticsFolder();
  pass_ = 1;
  const FirstPassEvents events{[this](int level, const std::string& text) { OnLog(level, text); },
                               [this](const ProgressReport& report) { OnProgress(report); }};
  const bool ranToItsEnd = RunFirstPass(*this, InputOptions, OutputOptions, plan, events);
  pass_ = 2;
  if (!ranToItsEnd) return false;
  plan.CheckFirstPass();
  OnLog(1, "Second of two passes");
  return true;
}

void TFFmpeg::OnBeforeHook(int64_t time, int& action) {
  THookAction hookAction = static_cast<THookAction>(action);
  component_.DoBeforeHook(this, time, hookAction);
  action = static_cast<int>(hookAction);
}

void TFFmpeg::OnCustomHook(Bgr24Image& bitmap, int frameNumber, int64_t time, bool& update,
                           bool& stop) {
  // The handler paints on the engine's own bytes: no copy either way.
  QImage image(bitmap.bytes, bitmap.width, bitmap.height, bitmap.stride, QImage::Format_BGR888);
  component_.DoCustomHook(this, image, frameNumber, time, update, stop);
}

void TFFmpeg::FailAtStart(const std::string& message) {
  ReleaseAll();
  OnLog(-1, message);
  exceptionRaised_ = true;
  terminateMessage_ = message;
  TerminateStep();
}

void TFFmpeg::Execute() {
  try {
    pass_ = 0;
    const bool twoPasses = SizeTarget && SizeTarget->TwoPasses();
    // Stopped in the first pass: the second never starts, and the task
    // ends stopped like any other.
    if (!twoPasses || RunFirstPassOf(*SizeTarget)) Transcode();
    // An input that ended early: not finished, not failed; the message
    // says how far it got.
    if (!IncompleteReason().empty()) {
      OnLog(0, IncompleteReason());
      terminateMessage_ = IncompleteReason();
    }
  } catch (const std::exception& error) {
    OnLog(-1, error.what());
    exceptionRaised_ = true;
    terminateMessage_ = error.what();
  }
  ReleaseAll();
  // The statistics of the passes go with the task's run.
  SizeTarget.reset();
  TerminateStep();
}

void TFFmpeg::TerminateStep() {
  if (RunState() == TaskRunState::TerminationPending) ReleaseAll();
  runState_ = TaskRunState::Terminated;
  component_.DoTerminate(this);
}

void TFFmpeg::RunThread(TConvertPriority priority, void (TFFmpeg::*body)()) {
  // The thread is told only once it runs at its priority.
  ApplyThreadPriority(priority);
  ThreadId = CurrentThreadId();
  (this->*body)();
  ThreadId = 0;
  threadBusy_ = false;
  // The component joins this thread before it frees the task or itself.
  component_.TaskThreadEnded();
}

}  // namespace ombrel
