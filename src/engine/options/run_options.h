// Options for the run: verbosity, passes, statistics and frame hooks.
#pragma once

#include <string>

#include "engine/hooks/frame_hook_modules.h"
#include "engine/options/option_state.h"

namespace ombrel::options {

// Also the libraries' log level.
void SetVerbosity(OptionState& options, int level);
void SetPassNumber(OptionState& options, int pass);
void SetVstatsFile(OptionState& options, const std::string& fileName);
// On: a statistics file named after the current time in the user's state
// folder; off: none.
void EnableVstats(OptionState& options, bool enable);
// Loads the hook module the command names and configures it with the
// command's words.
void AddVideoHook(OptionState& options, HookModuleList& hookModules, const std::string& command);
// Checks a hook command without loading its module: it names one, and a
// module given as a path (with a "/") is a file that can be read. A bare
// name is the dynamic loader's to find when the module is loaded. Raises
// FFMpegException naming the module.
void CheckVideoHook(const std::string& command);

}  // namespace ombrel::options
