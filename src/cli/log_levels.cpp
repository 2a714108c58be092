/*
 * Maps log levels to names and back through one table, so that both directions share the same
 * spelling.
 */
#include "cli/log_levels.h"

#include <array>
#include <utility>

namespace ombrel::cli {
namespace {

constexpr std::array<std::pair<std::string_view, TLogLevel>, 5> kLevels = {{
    {"quiet", TLogLevel::llQuiet},
    {"error", TLogLevel::llError},
    {"info", TLogLevel::llInfo},
    {"debug", TLogLevel::llDebug},
    {"all", TLogLevel::llAll},
}};

}  // namespace

const char* LogLevelName(TLogLevel level) {
  for (const auto& [name, value] : kLevels) {
    // data() can serve as a C string because each name views a whole literal, which ends in a
    // null.
    if (value == level) return name.data();
  }
  return "error";
}

std::optional<TLogLevel> LogLevelNamed(std::string_view name) {
  for (const auto& [text, level] : kLevels) {
    if (text == name) return level;
  }
  return std::nullopt;
}

}  // namespace ombrel::cli
