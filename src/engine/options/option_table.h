// The engine's own option names and what each does: one row per option,
// with its kind, the values it takes, the value a typed setter hands over
// for "not set" and what it sets. Option texts and the engine's typed
// setters both go through the rows: a typed setter's value the row does not
// take changes nothing, an option text's is refused.
#pragma once

#include <string>
#include <vector>

#include "engine/options/option_context.h"

namespace ombrel::options {

// Applies an option the engine knows by name; false for any other name
// (those go to the libraries' own option tables). Raises FFMpegException
// naming the option for what an option text may not give: an option that
// does nothing here, a value of the wrong kind, a number out of its range, a
// value for a switch, an empty text that would change nothing.
bool ApplyEngineOption(OptionContext& context, const std::string& name, const std::string& value);

// Checks an option text's line as ApplyEngineOption would take it, applying
// nothing (a handler reads its value when it is applied); false for a name
// the engine does not know.
bool CheckEngineOption(const std::string& name, const std::string& value);

// A typed setter's value (its exact text) for the row of that name: a value
// the row takes for "not set" changes nothing. Raises std::logic_error for a
// name without a row.
void ApplySetterValue(OptionContext& context, const std::string& name, const std::string& value);

// Whether the engine knows the name.
bool IsEngineOption(const std::string& name);

// Every name the engine knows, in table order.
std::vector<std::string> EngineOptionNames();

}  // namespace ombrel::options
