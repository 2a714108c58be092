#include "cli/manifest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli/json_reading.h"
#include "cli/option_check.h"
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

// A line longer than this is refused unread (a file of names and settings
// has no use for more).
constexpr std::size_t kLongestLine = 1 << 20;

// A line, as std::getline reads it, but of kLongestLine + 1 bytes at most:
// the rest of a longer one is passed over.
bool ReadLine(std::istream& stream, std::string& line) {
  line.clear();
  std::istreambuf_iterator<char> at(stream);
  const std::istreambuf_iterator<char> end;
  if (at == end) {
    stream.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  for (; at != end && *at != '\n'; ++at) {
    if (line.size() <= kLongestLine) line.push_back(*at);
  }
  if (at != end) ++at;
  return true;
}

// A name may hold any byte but NUL, which no file name holds: the text
// before it would name another file.
void RefuseNul(const std::string& field, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    throw UsageError("\"" + field + "\" holds a NUL character, which no name holds");
  }
}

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
    case JsonValue::Kind::kText: RefuseNul(name, value.text); return value.text;
    case JsonValue::Kind::kNumber: return NumberText(value.number);
    case JsonValue::Kind::kBoolean: return std::nullopt;
    default: throw UsageError("\"" + name + "\" takes text, a number or true");
  }
}

// The name of the switch that lets a manifest's engine options load code
// and name files.
constexpr char kAllowEngineOptions[] = "--allow-manifest-engine-options";

void ApplyOption(const std::string& name, const JsonValue& value, CommandLine& line) {
  if (value.kind == JsonValue::Kind::kBoolean && !value.boolean) return;
  SetLongOption(line, name, OptionValue(name, value));
  // Whoever wrote the manifest is not the user who runs it: an engine
  // option from it may not load code or name files, unless the user's own
  // command line says it may.
  if (name == "option" && !line.allowManifestEngineOptions) {
    RefuseOptionReachingOut(line.engineOptions.back(), kAllowEngineOptions);
  }
}

void ApplyOptions(const JsonFields& options, CommandLine& line) {
  for (const auto& [name, value] : options) {
    if (std::ranges::find(kFileOptions, name) == kFileOptions.end()) {
      throw UsageError("\"" + name + "\" is no option of a file (see --help)");
    }
    // Several engine options: "option": ["threads=2", "g=25"].
    if (name == "option" && value.kind == JsonValue::Kind::kList) {
      for (const JsonValue& each : value.list) ApplyOption(name, each, line);
    } else {
      ApplyOption(name, value, line);
    }
  }
}

CommandLine FileLine(const JsonFields& fields, const CommandLine& base) {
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
  RefuseNul("input", input->second.text);
  CommandLine line = base;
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
    RefuseNul("output-folder", folder->second.text);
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
  for (std::string text; ReadLine(manifest, text);) {
    ++lineNumber;
    if (text.size() > kLongestLine) {
      throw UsageError(ManifestLineError(lineNumber, "longer than 1 MB"));
    }
    if (Blank(text)) continue;
    std::string problem;
    const std::optional<JsonFields> fields = ReadJsonObject(text, &problem);
    if (!fields) throw UsageError(ManifestLineError(lineNumber, problem));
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
