// The engine's own option names and what each does.
#pragma once

#include <string>
#include <vector>

#include "engine/options/option_context.h"

namespace ombrel::options {

// Applies an option the engine knows by name; false for any other name
// (those go to the libraries' own option tables).
bool ApplyEngineOption(OptionContext& context, const std::string& name, const std::string& value);

// Whether the engine knows the name.
bool IsEngineOption(const std::string& name);

// Every name the engine knows, in table order.
std::vector<std::string> EngineOptionNames();

}  // namespace ombrel::options
