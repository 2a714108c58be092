// What an option works on: the option state and the library option holders,
// the engine's log, and for the few options that reach further, the opened
// files and the hook modules.
#pragma once

#include <vector>

#include "engine/hooks/frame_hook_modules.h"
#include "engine/opening/input_file.h"
#include "engine/opening/output_file.h"
#include "engine/options/option_holders.h"
#include "engine/options/option_state.h"
#include "engine/support/engine_log.h"

namespace ombrel {

struct OptionContext {
  OptionState& options;
  OptionHolders& holders;
  EngineLog log;
  const std::vector<InputFile>& inputs;
  std::vector<OutputFile>& outputs;
  HookModuleList& hookModules;
};

}  // namespace ombrel
