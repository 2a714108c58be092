#include "engine/options/option_text.h"

#include <utility>
#include <vector>

#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/options/generic_options.h"
#include "engine/options/option_reach.h"
#include "engine/options/option_table.h"
#include "engine/options/run_options.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {
namespace {

// The lines of the text; CR LF, CR and LF each end a line.
std::vector<std::string> OptionLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // Skips the LF of a pair, or "a=1\r\nb=2" would give an empty line in between.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // The last line needs no line end; an empty text still gives one line, applied as an empty name.
  lines.push_back(std::move(line));
  return lines;
}

// A line's name and value; a line without "=" is a name alone.
std::pair<std::string, std::string> NameAndValue(const std::string& line) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return {line, {}};
  return {line.substr(0, equals), line.substr(equals + 1)};
}

void RefuseNameless(const std::string& name, const std::string& value) {
  if (IsBlank(name)) {
    throw FFMpegException(
        Format("An option line needs a name before its value: =%s", value.c_str()));
  }
}

// Calls take(name, value) for every line with something on it, in order.
template <typename Take>
void ForEachLine(const std::string& text, Take take) {
  for (const std::string& line : OptionLines(TrimBlanks(text))) {
    if (line.empty()) continue;
    const auto [name, value] = NameAndValue(line);
    RefuseNameless(name, value);
    take(name, value);
  }
}

}  // namespace

void SetOption(OptionContext& context, const std::string& name, const std::string& value) {
  if (name.empty() && value.empty()) return;
  RefuseNameless(name, value);
  if (ApplyEngineOption(context, name, value)) return;
  SetGenericOption(context.options, context.holders, name, value);
}

void ParseOptionText(OptionContext& context, const std::string& text) {
  ForEachLine(text, [&context](const std::string& name, const std::string& value) {
    SetOption(context, name, value);
  });
}

void TryOptionText(OptionContext& context, const std::string& text) {
  ForEachLine(text, [&context](const std::string& name, const std::string& value) {
    // A library's option loads its code when an encoder opens, which a
    // parse never does.
    if (!LoadsCode(name) || !IsEngineOption(name)) return SetOption(context, name, value);
    // vhook, the engine's one option that loads code.
    CheckEngineOption(name, value);
    CheckVideoHook(value);
  });
}

void CheckOptionText(OptionContext& context, const std::string& text) {
  ForEachLine(text, [&context](const std::string& name, const std::string& value) {
    if (!CheckEngineOption(name, value)) {
      SetGenericOption(context.options, context.holders, name, value);
    }
  });
}

}  // namespace ombrel::options
