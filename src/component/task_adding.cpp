/*
 * Adds a task in two steps and takes it out again when the second fails, so a failed result has a
 * negative position.
 */
#include "component/task_adding.h"

namespace ombrel {

TaskAdding AddTaskWithOutput(TCustomFFmpegVCL& component, TInputOptions& input,
                             TOutputOptions& output) {
  TaskAdding adding;
  adding.position = component.AddTask(input.FileName, &input);
  if (adding.position < 0) {
    adding.failure = TaskAdding::Failure::kInput;
    adding.reason = component.LastError();
    return adding;
  }
  if (!component.SetOutput(adding.position, output.FileName, &output)) {
    adding.failure = TaskAdding::Failure::kOutput;
    // Copied before RemoveTask, whose own work on the component could change the last error.
    adding.reason = component.LastError();
    component.RemoveTask(adding.position);
    adding.position = -1;
  }
  return adding;
}

}  // namespace ombrel
