/*
 * Turns arguments into a CommandLine through one table of options. Each row tells whether the
 * option takes a value and holds the function that stores it. ParseCommandLine walks the
 * arguments, and SetLongOption sets one option by name; both look up the same rows, so a value
 * meets the same checks either way. Errors leave as UsageError. Values are checked one at a time,
 * and nothing here compares one option with another.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "cli/log_levels.h"
#include "cli/usage_error.h"

namespace ombrel::cli {
namespace {

using Setter = void (*)(CommandLine&, const std::string&);

// One option of the table. The setter is a plain function pointer, so the lambdas below cannot
// capture anything. A setter whose row takes no value is still called with a string, an empty one,
// and ignores it.
struct OptionRow {
  std::string_view name;
  bool takesValue;
  Setter set;
};

int IntegerValue(std::string_view option, const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be compared as well:
  // "4x" reads 4 but is refused. So are "+4", " 4" and numbers too large for int.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string(option) + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

TLogLevel LogLevelValue(const std::string& text) {
  if (const std::optional<TLogLevel> level = LogLevelNamed(text)) return *level;
  throw UsageError("--log-level takes quiet, error, info, debug or all, not \"" + text + "\"");
}

// An engine option is one line of the engine's option text: a line break
// in its value would start another option.
std::string OneOptionLine(std::string_view option, const std::string& text) {
  if (text.find_first_of("\r\n") != std::string::npos) {
    throw UsageError(std::string(option) + " " + text +
                     ": a value holds no line break (it would start another option)");
  }
  return text;
}

// NAME=VALUE with a name; the value may be empty.
std::string NameValue(std::string_view option, const std::string& text) {
  OneOptionLine(option, text);
  // Only the first "=" counts: "a=b=c" passes with the name a, "a=" passes with an empty value,
  // and "=b" is refused. The text is returned whole, not split.
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError(std::string(option) + " takes NAME=VALUE, not \"" + text + "\"");
  }
  return text;
}

// The size must be kept equal to the number of rows: too many rows do not compile, while missing
// ones would leave entries with an empty name and a null setter. When an option is repeated,
// setters that assign keep the last value, and those that push_back keep every value in the order
// typed.
const std::array<OptionRow, 33> kOptions = {{
    {"--help", false, [](CommandLine& line, const std::string&) { line.help = true; }},
    {"--list-presets", false,
     [](CommandLine& line, const std::string&) { line.listPresets = true; }},
    {"--info", false, [](CommandLine& line, const std::string&) { line.info = true; }},
    {"--check", true,
     [](CommandLine& line, const std::string& value) {
       // Only line breaks are refused here; unlike --option, the NAME=VALUE form is not checked at
       // this point.
       line.checks.push_back(OneOptionLine("--check", value));
     }},
    {"--preset", true,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw UsageError("--preset needs a number or a part of a title");
       line.preset = value;
     }},
    {"--frame-size", true,
     [](CommandLine& line, const std::string& value) { line.overrides.frameSize = value; }},
    {"--video-bitrate", true,
     [](CommandLine& line, const std::string& value) { line.overrides.videoBitrate = value; }},
    {"--frame-rate", true,
     [](CommandLine& line, const std::string& value) { line.overrides.frameRate = value; }},
    {"--audio-bitrate", true,
     [](CommandLine& line, const std::string& value) { line.overrides.audioBitrate = value; }},
    {"--sample-rate", true,
     [](CommandLine& line, const std::string& value) { line.overrides.sampleRate = value; }},
    {"--channels", true,
     [](CommandLine& line, const std::string& value) { line.overrides.channels = value; }},
    {"--target-size", true,
     [](CommandLine& line, const std::string& value) { line.overrides.targetSize = value; }},
    {"--output-folder", true,
     [](CommandLine& line, const std::string& value) { line.outputFolder = value; }},
    {"--overwrite", false, [](CommandLine& line, const std::string&) { line.overwrite = true; }},
    {"--skip-existing", false,
     [](CommandLine& line, const std::string&) { line.skipExisting = true; }},
    {"--jobs", true,
     [](CommandLine& line, const std::string& value) {
       line.jobs = IntegerValue("--jobs", value);
       if (line.jobs < 1) throw UsageError("--jobs needs at least 1, not " + value);
     }},
    {"--option", true,
     [](CommandLine& line, const std::string& value) {
       line.engineOptions.push_back(NameValue("--option", value));
     }},
    {"--config-dir", true,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw UsageError("--config-dir needs a folder");
       line.configDir = value;
     }},
    {"--log-level", true,
     [](CommandLine& line, const std::string& value) { line.logLevel = LogLevelValue(value); }},
    {"--json", false, [](CommandLine& line, const std::string&) { line.json = true; }},
    {"--allow-manifest-engine-options", false,
     [](CommandLine& line, const std::string&) { line.allowManifestEngineOptions = true; }},
    {"--manifest", true,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw UsageError("--manifest needs a file, or - for standard input");
       line.manifest = value;
     }},
    {"--watch", true,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw UsageError("--watch needs a folder");
       line.watch.folder = value;
     }},
    {"--recursive", false,
     [](CommandLine& line, const std::string&) { line.watch.recursive = true; }},
    {"--settle", true,
     [](CommandLine& line, const std::string& value) { line.watch.settle = value; }},
    {"--exclude", true,
     [](CommandLine& line, const std::string& value) {
       if (value.empty()) throw UsageError("--exclude needs a pattern, e.g. \"*.avi\"");
       line.watch.excludes.push_back(value);
     }},
    {"--poll", false, [](CommandLine& line, const std::string&) { line.watch.poll = true; }},
    {"--after", true,
     [](CommandLine& line, const std::string& value) { line.watch.after = value; }},
    {"-h", false, [](CommandLine& line, const std::string&) { line.help = true; }},
    // Hidden: what the program is told when it runs as a worker of another
    // run (see WorkerArguments).
    {"--worker", false, [](CommandLine& line, const std::string&) { line.worker.asked = true; }},
    {"--worker-input-path", true,
     [](CommandLine& line, const std::string& value) { line.worker.inputPath = value; }},
    {"--worker-input-format", true,
     [](CommandLine& line, const std::string& value) { line.worker.inputFormat = value; }},
    {"--worker-output", true,
     [](CommandLine& line, const std::string& value) { line.worker.output = value; }},
}};

// Names must match exactly; a shortened one such as "--pre" is unknown. The returned reference
// points into the constant table and stays valid after the call.
const OptionRow& FindOption(std::string_view name) {
  const auto row = std::ranges::find(kOptions, name, &OptionRow::name);
  if (row == kOptions.end()) {
    throw UsageError("unknown option " + std::string(name) + " (see --help)");
  }
  return *row;
}

// A lone "-" and an empty argument are not options, so they land among the files. "--" does pass
// this test and is handled by the parser before any lookup.
bool IsOption(const std::string& argument) {
  return argument.size() > 1 && argument.front() == '-';
}

}  // namespace

// The two dashes are always added, so "-h" cannot be reached from here, while every row starting
// with "--" can, the hidden worker ones included. This function does not restrict the names.
void SetLongOption(CommandLine& line, const std::string& name,
                   const std::optional<std::string>& value) {
  const std::string option = "--" + name;
  const OptionRow& row = FindOption(option);
  // What counts is whether a value is present, not whether it has text: an empty string is a value
  // and goes on to the setter, which may refuse it.
  if (row.takesValue != value.has_value()) {
    throw UsageError(option + (row.takesValue ? " needs a value" : " takes no value"));
  }
  row.set(line, value.value_or(std::string()));
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || !IsOption(argument)) {
      line.files.push_back(argument);
      continue;
    }
    // Must come before the lookup, which would reject "--" as unknown. After it even "--json" is a
    // file name, and so is a second "--".
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const auto equals = argument.find('=');
    // Without "=" the position is npos and substr yields the whole argument. With
    // "--option=crf=20" the name is "--option" and the value below is "crf=20", as the split is at
    // the first "=".
    const std::string name = argument.substr(0, equals);
    const OptionRow& option = FindOption(name);
    if (!option.takesValue) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      option.set(line, {});
      continue;
    }
    if (equals != std::string::npos) {
      // "--preset=" passes an empty string on; it does not fall through to the next argument.
      option.set(line, argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as it stands, even when it begins with a dash. That lets
      // "--manifest -" work, and it also means "--preset --json" stores "--json" as the preset.
      // The increment keeps the loop from reading the value again as an option or a file.
      option.set(line, arguments[++i]);
    } else {
      throw UsageError(name + " needs a value");
    }
  }
  return line;
}

}  // namespace ombrel::cli
