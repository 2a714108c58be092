// Options for containers: input and output formats.
#pragma once

#include <string>

#include "engine/options/option_state.h"
#include "engine/support/engine_log.h"

namespace ombrel::options {

// Option "f": the input and the output format of that name.
void SetFormat(OptionState& options, const EngineLog& log, const std::string& name);
void SetInputFormat(OptionState& options, const EngineLog& log, const std::string& name);
void SetOutputFormat(OptionState& options, const EngineLog& log, const std::string& name);

}  // namespace ombrel::options
