// The names of the log levels, as --log-level takes them and as the JSON
// lines of a worker carry them.
#pragma once

#include <optional>
#include <string_view>

#include "component/component_types.h"

namespace ombrel::cli {

// "quiet", "error", "info", "debug" or "all".
const char* LogLevelName(TLogLevel level);
// The level of one of those names; none for any other text.
std::optional<TLogLevel> LogLevelNamed(std::string_view name);

}  // namespace ombrel::cli
