/*
 * Turns the argument list into a FuzzArguments or throws an ArgumentError with the reason.
 * ReadFuzzArguments walks the list once, lets PresetList and TimeLimitList split the comma lists,
 * and sends the numbers through WholeNumber, so they share one idea of a valid number. What must
 * be present is checked after the walk, which leaves the order of options and file free.
 */
#include "fuzz_arguments.h"

#include <charconv>
#include <string>
#include <string_view>

namespace ombrel::fuzz {
namespace {

int WholeNumber(std::string_view text, const std::string& what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" is caught by the end check.
  // Empty text sets the error, and "-1" parses well and needs the sign check.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw ArgumentError(what + ": not a whole number: " + std::string(text));
  }
  return value;
}

std::vector<int> PresetList(std::string_view text) {
  std::vector<int> presets;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    presets.push_back(WholeNumber(text.substr(0, comma), "--presets"));
    // A trailing comma leaves nothing and ends the loop, so "0," reads as preset 0, while "0,,10"
    // throws on the empty entry.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  if (presets.empty()) throw ArgumentError("--presets: no preset given");
  return presets;
}

// "0=60,22=500": a time limit per preset.
std::map<int, std::chrono::seconds> TimeLimitList(std::string_view text) {
  std::map<int, std::chrono::seconds> limits;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = text.substr(0, comma);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      throw ArgumentError("--time-limits: not PRESET=SECONDS: " + std::string(entry));
    }
    // A preset named twice keeps its last limit.
    limits[WholeNumber(entry.substr(0, equals), "--time-limits")] =
        std::chrono::seconds(WholeNumber(entry.substr(equals + 1), "--time-limits"));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return limits;
}

}  // namespace

std::chrono::seconds FuzzArguments::TimeLimitOf(int preset) const {
  const auto own = timeLimits.find(preset);
  return own == timeLimits.end() ? timeLimit : own->second;
}

FuzzArguments ReadFuzzArguments(const std::vector<std::string>& arguments) {
  FuzzArguments read;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    const auto value = [&]() -> const std::string& {
      if (at + 1 >= arguments.size()) throw ArgumentError(argument + " needs a value");
      // Moves the loop's own index onto the value, so that the next round starts after it.
      return arguments[++at];
    };
    if (argument == "--presets") {
      read.presets = PresetList(value());
    } else if (argument == "--time-limit") {
      read.timeLimit = std::chrono::seconds(WholeNumber(value(), argument));
    } else if (argument == "--time-limits") {
      read.timeLimits = TimeLimitList(value());
    } else if (argument == "--work") {
      read.workFolder = value();
    } else if (argument.starts_with("--") || !read.file.empty()) {
      // A second file name ends up here too, because read.file is already set.
      throw ArgumentError("unexpected argument: " + argument);
    } else {
      read.file = argument;
    }
  }
  if (read.file.empty()) throw ArgumentError("no file given");
  if (read.workFolder.empty()) throw ArgumentError("no --work folder given");
  return read;
}

}  // namespace ombrel::fuzz
