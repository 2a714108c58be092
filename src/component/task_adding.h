// Adding a file to the list with its output, as every front end does: the
// task opens its input, then its output is set; a task whose output cannot
// be set goes again, so that the list never holds a task without one.
#pragma once

#include <string>

#include "component/custom_ffmpeg_vcl.h"
#include "records/task_options.h"

namespace ombrel {

struct TaskAdding {
  enum class Failure { kNone, kInput, kOutput };

  int position = -1;  // the task's place in the list once added
  Failure failure = Failure::kNone;
  std::string reason;  // the component's LastError when it failed

  bool Added() const { return failure == Failure::kNone; }
};

// Adds input (its FileName, or the name the component fills in) and sets
// output (its FileName) on it. Raises what the component raises.
TaskAdding AddTaskWithOutput(TCustomFFmpegVCL& component, TInputOptions& input,
                             TOutputOptions& output);

}  // namespace ombrel
