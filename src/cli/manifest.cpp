/*
 * Turns a manifest of one JSON object a line into one complete command line per file. ReadManifest
 * passes each line that is not blank to FileLine, which copies the base command line and lays the
 * object's fields over the copy, setting options by name through SetLongOption. A UsageError about
 * a line leaves ReadManifest with the line's number in front, and the first one ends the reading,
 * so the caller gets either all files or none.
 */
#include "cli/manifest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli/json_reading.h"
#include "cli/usage_error.h"

namespace ombrel::cli {
namespace {

// The options a file of a manifest may set for itself; the others are the
// run's (--jobs, --json, --log-level, ...).
constexpr std::array<std::string_view, 10> kFileOptions = {
    "frame-size", "video-bitrate", "frame-rate", "audio-bitrate", "sample-rate",
    "channels",   "target-size",   "overwrite",  "skip-existing", "option"};

// FileLine refuses other names, so a misspelt field is an error and not a setting that quietly has
// no effect.
constexpr std::array<std::string_view, 4> kFields = {"input", "preset", "output-folder", "options"};

// The classic locale keeps the point as decimal mark and leaves out digit grouping, whatever the
// global locale is. With 15 digits 0.1 comes out as "0.1", where 17 would give
// 0.10000000000000001; numbers from 1e15 up take the exponent form.
std::string NumberText(double number) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(15);
  text << number;
  return text.str();
}

// The option's value as the command line takes it; none for a switch that
// is on. Raises UsageError.
std::optional<std::string> OptionValue(const std::string& name, const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::kText: return value.text;
    case JsonValue::Kind::kNumber: return NumberText(value.number);
    // Only true arrives here: ApplyOptions passes over false, and the preset field admits no
    // boolean.
    case JsonValue::Kind::kBoolean: return std::nullopt;
    default: throw UsageError("\"" + name + "\" takes text, a number or true");
  }
}

void ApplyOptions(const JsonFields& options, CommandLine& line) {
  for (const auto& [name, value] : options) {
    if (std::ranges::find(kFileOptions, name) == kFileOptions.end()) {
      throw UsageError("\"" + name + "\" is no option of a file (see --help)");
    }
    // false sets nothing, so the file keeps what the base command line says about that switch.
    if (value.kind == JsonValue::Kind::kBoolean && !value.boolean) continue;
    SetLongOption(line, name, OptionValue(name, value));
  }
}

CommandLine FileLine(const JsonFields& fields, const CommandLine& base) {
  // Names are checked before values, so an unknown field is the one reported even when "input" is
  // missing as well.
  for (const auto& [name, value] : fields) {
    if (std::ranges::find(kFields, name) == kFields.end()) {
      throw UsageError("unknown field \"" + name + "\"");
    }
  }
  const auto input = fields.find("input");
  if (input == fields.end() || input->second.kind != JsonValue::Kind::kText ||
      input->second.text.empty()) {
    throw UsageError("\"input\" needs the file's name");
  }
  CommandLine line = base;
  // The copy stands for a single file, so it drops the manifest and, on the next line, replaces
  // the base's files instead of adding to them.
  line.manifest.reset();
  line.files = {input->second.text};
  if (const auto preset = fields.find("preset"); preset != fields.end()) {
    const JsonValue& value = preset->second;
    if (value.kind != JsonValue::Kind::kText && value.kind != JsonValue::Kind::kNumber) {
      throw UsageError("\"preset\" takes a number or a part of a title");
    }
    SetLongOption(line, "preset", OptionValue("preset", value));
  }
  if (const auto folder = fields.find("output-folder"); folder != fields.end()) {
    if (folder->second.kind != JsonValue::Kind::kText) {
      throw UsageError("\"output-folder\" takes a folder's name");
    }
    SetLongOption(line, "output-folder", folder->second.text);
  }
  if (const auto options = fields.find("options"); options != fields.end()) {
    if (options->second.kind != JsonValue::Kind::kObject) {
      throw UsageError("\"options\" takes an object");
    }
    ApplyOptions(*options->second.object, line);
  }
  return line;
}

// The \r matters for files with CRLF line ends: getline leaves "\r" of an empty line there.
bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

std::string ManifestLineError(int lineNumber, const std::string& reason) {
  return "manifest line " + std::to_string(lineNumber) + ": " + reason;
}

std::vector<ManifestFile> ReadManifest(std::istream& manifest, const CommandLine& base) {
  std::vector<ManifestFile> files;
  int lineNumber = 0;
  for (std::string text; std::getline(manifest, text);) {
    // Counted before the blank test, so that the numbers in messages match those of an editor.
    ++lineNumber;
    if (Blank(text)) continue;
    const std::optional<JsonFields> fields = ReadJsonObject(text);
    if (!fields) throw UsageError(ManifestLineError(lineNumber, "not one JSON object"));
    // FileLine does not know its line's number; it is put in front of the reason here, in one
    // place for all its errors.
    try {
      files.push_back({lineNumber, FileLine(*fields, base)});
    } catch (const UsageError& error) {
      throw UsageError(ManifestLineError(lineNumber, error.what()));
    }
  }
  if (files.empty()) throw UsageError("the manifest lists no file");
  return files;
}

}  // namespace ombrel::cli
