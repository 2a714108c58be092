/*
 * Keeps the component's tasks from their adding to their freeing, and ties the component to the
 * media libraries and their log. AddTask opens an input and lists the task; SetOutput then gives a
 * listed task its output. A removed task whose threads still run moves from tasks_ to
 * removedTasks_ and is freed on the main thread once they have ended. Failures to load, add or set
 * an output come back as false or -1, with the reason in lastError_.
 */
#include "component/custom_ffmpeg_vcl.h"

#include <mutex>

#include "binding/library_binding.h"
#include "binding/library_log.h"
#include "binding/usable_cpus.h"
#include "component/library_log_routing.h"
#include "component/main_thread_queue.h"
#include "component/sound_pass_through.h"
#include "component/task_option_applying.h"
#include "engine/opening/input_file.h"
#include "media/codec_lock.h"
#include "media/local_files.h"

namespace ombrel {
namespace {

// Serials start at 1 and are not given again when a task goes, so a run can name a task by its
// serial while indexes shift. The counter has no lock: calls must not overlap.
uint64_t NextTaskSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

std::mutex& ThreadEndPostingLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

TCustomFFmpegVCL::TCustomFFmpegVCL(QObject* parent) : QObject(parent) {
  RegisterComponent(*this);
  // A worker may log while it holds the codec lock and wait for this thread.
  SetCodecLockWaitStep(&CheckSynchronize);
}

TCustomFFmpegVCL::~TCustomFFmpegVCL() {
  // Set before the threads are joined, so that calls they still make to this thread raise no
  // events.
  destroying_ = true;
  UnregisterComponent(*this);
  StopAndJoinEveryTask();
}

bool TCustomFFmpegVCL::LoadLibraries(const std::filesystem::path& folder, bool useVersionSuffix) {
  if (!BindMediaLibraries(folder, useVersionSuffix)) {
    lastError_ = MediaLibrariesError();
    return false;
  }
  InstallLibraryLogRouting();
  // A level chosen before the libraries were bound was only stored by SetLogLevel; it takes effect
  // here.
  SetLibraryLogLevel(EngineLevelOf(logLevel_));
  return true;
}

void TCustomFFmpegVCL::SetLogLevel(TLogLevel level) {
  logLevel_ = level;
  if (MediaLibrariesBound()) SetLibraryLogLevel(EngineLevelOf(level));
}

void TCustomFFmpegVCL::SetProgressInterval(int milliseconds) {
  progressInterval_ = std::max(milliseconds, 100);
}

int TCustomFFmpegVCL::CodecThreadCount() const {
  // A count set above 0 wins; otherwise the share depends on how many files convert at once.
  if (codecThreads_ > 0) return codecThreads_;
  return CpuShareOfOneFile(parallelCount_);
}

int TCustomFFmpegVCL::AddTask(const std::string& fileName, TInputOptions* inputOptions) {
  // Held here until the input is open: each failure return frees the task and leaves tasks_ as it
  // was.
  auto task = std::make_unique<TFFmpeg>(*this);
  task->Serial = NextTaskSerial();
  try {
    task->Prepare();
    task->SetVerbosity(EngineLevelOf(logLevel_));
    task->SetEngineFlags(preview_ ? 1u : 0u);
    if (inputOptions != nullptr) {
      // Fills in the caller's own record, not just the task's copy.
      if (inputOptions->FileName.empty()) inputOptions->FileName = fileName;
      task->InputOptions = *inputOptions;
      ApplyInputOptions(*task, *inputOptions);
    }
    if (!task->OpenInputFile(LocalInputName(fileName))) {
      lastError_ = task->LastError();
      return -1;
    }
    // The file just opened is the last input.
    task->Probe().Attach(task->Input(task->InputFileCount() - 1).context.get());
  } catch (const std::exception& error) {
    lastError_ = error.what();
    return -1;
  }
  return tasks_.Add(std::move(task));
}

bool TCustomFFmpegVCL::SetOutput(int index, const std::string& fileName,
                                 TOutputOptions* outputOptions) {
  try {
    if (index < 0 || index >= tasks_.Count()) {
      throw FFMpegException("List index out of bounds (" + std::to_string(index) + ")");
    }
    TFFmpeg& task = tasks_.At(index);
    // Settings of an earlier call are dropped first, so they cannot mix with the new ones.
    task.OutputOptions = {};
    task.SizeTarget.reset();
    if (outputOptions != nullptr) {
      if (outputOptions->FileName.empty()) outputOptions->FileName = fileName;
      task.OutputOptions = *outputOptions;
      ApplyOutputOptions(task, *outputOptions);
      ApplySoundPassThrough(task, *outputOptions);
      if (outputOptions->TargetSize > 0) {
        // The engine it runs is the second pass's (or the only one's).
        task.SizeTarget.emplace(task, task.InputOptions, *outputOptions);
        task.SizeTarget->ApplyTo(task, 2);
      }
      // With both flags set, Custom wins over Before; the hook ranges are parsed only when neither
      // is set.
      task.Hook = outputOptions->CustomHook   ? TaskHook::Custom
                  : outputOptions->BeforeHook ? TaskHook::Before
                                              : TaskHook::None;
      if (task.Hook == TaskHook::None) {
        task.SetHookTimeRanges(ParseHookRanges(outputOptions->HookRanges));
      }
    }
    if (!task.OpenOutputFile(LocalOutputName(fileName))) {
      lastError_ = task.LastError();
      return false;
    }
  } catch (const std::exception& error) {
    lastError_ = error.what();
    return false;
  }
  return true;
}

void TCustomFFmpegVCL::RemoveTask(int index) {
  if (index < 0 || index >= tasks_.Count()) return;
  // Out of the list first, yet still owned here, so the task stays valid for the calls below. If
  // its threads have ended, it is freed on return.
  std::unique_ptr<TFFmpeg> task = tasks_.Take(index);
  ForgetFromRun(*task);
  if (task->Running()) task->RequestStop();
  // A task whose thread still runs (perhaps waiting for the handler that
  // removes it) is freed once that thread has ended.
  if (!task->ThreadsEnded()) removedTasks_.Add(std::move(task));
}

// Removes from the end, so the tasks still listed keep their indexes. Running ones are asked to
// stop, not waited for.
void TCustomFFmpegVCL::ClearTasks() {
  while (tasks_.Count() > 0) RemoveTask(tasks_.Count() - 1);
  lastError_.clear();
  parallelCount_ = 0;
}

TFFmpeg* TCustomFFmpegVCL::TaskOfThread(uint32_t threadId) const {
  TFFmpeg* task = tasks_.FindByThread(threadId);
  // A removed task's thread may still be running, so it must be found as well.
  return task != nullptr ? task : removedTasks_.FindByThread(threadId);
}

void TCustomFFmpegVCL::TaskThreadEnded() {
  WakeMainThread();
  // The call is posted under this lock and takes it before anything else,
  // so the hand-over is ordered by a lock the thread checker sees as well
  // as by Qt's event queue, whose own locks it cannot see.
  const std::lock_guard posting(ThreadEndPostingLock());
  // Queued, so the task is freed later from the event loop and not inside this call, which its own
  // thread may be making.
  QMetaObject::invokeMethod(
      this,
      [this] {
        { const std::lock_guard posted(ThreadEndPostingLock()); }
        FreeEndedTasks();
      },
      Qt::QueuedConnection);
}

void TCustomFFmpegVCL::FreeEndedTasks() { removedTasks_.TakeEnded(); }

void TCustomFFmpegVCL::StopAndJoinEveryTask() {
  // Without a run, a task that ends now cannot start the next one.
  run_.reset();
  for (TFFmpegList* list : {&tasks_, &removedTasks_}) {
    for (int i = 0; i < list->Count(); ++i) {
      // All are asked to stop before any is waited for, so they wind down side by side.
      if (list->At(i).Running()) list->At(i).RequestStop();
    }
  }
  // Their last calls to this thread are run (and raise nothing) meanwhile.
  WaitOnMainThread([this] {
    for (const TFFmpegList* list : {&tasks_, &removedTasks_}) {
      for (int i = 0; i < list->Count(); ++i) {
        if (!list->At(i).ThreadsEnded()) return false;
      }
    }
    return true;
  });
  // Freed only now that no thread of either list can still use its task.
  for (TFFmpegList* list : {&removedTasks_, &tasks_}) list->TakeAll();
}

}  // namespace ombrel
