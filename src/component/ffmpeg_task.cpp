#include "component/ffmpeg_task.h"

#include <QImage>

#include "component/custom_ffmpeg_vcl.h"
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

void TFFmpeg::OnProgress(const ProgressReport& report) { component_.DoProgress(this, report); }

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
    Transcode();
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
  TerminateStep();
}

void TFFmpeg::TerminateStep() {
  if (RunState() == TaskRunState::TerminationPending) ReleaseAll();
  runState_ = TaskRunState::Terminated;
  component_.DoTerminate(this);
}

void TFFmpeg::RunThread(TConvertPriority priority, void (TFFmpeg::*body)()) {
  ThreadId = CurrentThreadId();
  ApplyThreadPriority(priority);
  (this->*body)();
  ThreadId = 0;
  threadBusy_ = false;
  // The component joins this thread before it frees the task or itself.
  component_.TaskThreadEnded();
}

}  // namespace ombrel
