// The first of a task's two passes.
#pragma once

#include <functional>
#include <string>

#include "engine/engine_events.h"
#include "records/task_options.h"

namespace ombrel {

class SizeTargetPlan;
class TCustomFFmpeg;

// What the first pass tells: its messages and its progress, on the thread
// that runs it.
struct FirstPassEvents {
  std::function<void(int level, const std::string& text)> log;
  std::function<void(const ProgressReport& report)> progress;
};

// Converts the task's input with its settings once more in an engine of its
// own, the pictures alone and into nothing: what it leaves is the encoder's
// statistics for the second pass. Runs as task does (its stops, pauses,
// verbosity and threads). Returns whether it ran to its end; raises
// FFMpegException when it fails.
bool RunFirstPass(const TCustomFFmpeg& task, const TInputOptions& input,
                  const TOutputOptions& output, const SizeTargetPlan& plan,
                  const FirstPassEvents& events);

}  // namespace ombrel
