// What a run of the command line converts with, how it can fail to begin,
// and the program's exit codes.
#pragma once

#include <stdexcept>

#include "cli/preset_choice.h"
#include "cli/task_records.h"
#include "component/component_types.h"

namespace ombrel::cli {

// The run cannot begin (the media libraries cannot be bound).
class RunSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunSettings {
  PresetPlan plan;
  OutputChoice output;
  // A file whose output name is taken by a finished output is not converted.
  bool skipExisting = false;
  // A file whose plain output name holds an output a stop ended early is
  // converted again over it (--skip-existing, a watch).
  bool replaceStopped = false;
  int jobs = 1;
  TLogLevel logLevel = TLogLevel::llError;
};

// The program's exit codes.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitStopped = 130;

// Progress reports and redraws of the live lines: four a second.
inline constexpr int kProgressIntervalMs = 250;

}  // namespace ombrel::cli
