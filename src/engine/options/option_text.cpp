/*
 * Splits an option text into lines and each line into name and value, then offers the pair to the
 * engine's table first and to the libraries' options if the table declines.
 */
#include "engine/options/option_text.h"

#include <vector>

#include "binding/text_helpers.h"
#include "engine/options/generic_options.h"
#include "engine/options/option_table.h"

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

}  // namespace

void SetOption(OptionContext& context, const std::string& name, const std::string& value) {
  if (!ApplyEngineOption(context, name, value)) {
    SetGenericOption(context.options, context.holders, name, value);
  }
}

void ParseOptionText(OptionContext& context, const std::string& text) {
  for (const std::string& line : OptionLines(TrimBlanks(text))) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      SetOption(context, line, {});
    } else {
      // Only the first "=" splits: "a=b=c" gives "a" and "b=c".
      SetOption(context, line.substr(0, equals), line.substr(equals + 1));
    }
  }
}

}  // namespace ombrel::options
