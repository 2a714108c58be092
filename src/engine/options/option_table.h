// The engine's own option names and what each does: one row per option,
// with its kind, the values it takes (a number outside its range changes
// nothing), the value a typed setter hands over for "not set" and what it
// sets. Option texts and the engine's typed setters both go through the rows.
#pragma once

#include <string>
#include <vector>

#include "engine/options/option_context.h"

namespace ombrel::options {

// Applies an option the engine knows by name; false for any other name
// (those go to the libraries' own option tables).
bool ApplyEngineOption(OptionContext& context, const std::string& name, const std::string& value);

// A typed setter's value (its exact text) for the row of that name: a value
// the row takes for "not set" changes nothing. Raises std::logic_error for a
// name without a row.
void ApplySetterValue(OptionContext& context, const std::string& name, const std::string& value);

// Whether the engine knows the name.
bool IsEngineOption(const std::string& name);

// Every name the engine knows, in table order.
std::vector<std::string> EngineOptionNames();

}  // namespace ombrel::options
