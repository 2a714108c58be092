/*
 * Builds JSON text by appending: each typed method turns its value into JSON and passes it to
 * Field, which adds the key and the comma to one growing string. Object puts the braces around
 * that string and can be called at any point, as it changes nothing. Keys and texts go through
 * JsonQuoted, which escapes line breaks, so a finished object stays on one line. The choice for
 * invalid bytes is set once per line and holds for its keys and its texts.
 */
#include "cli/json_line.h"

#include <cmath>

#include "cli/display_text.h"

namespace ombrel::cli {
namespace {

// Six ASCII characters, a JSON escape, not the UTF-8 bytes of U+FFFD itself.
constexpr char kReplacementCharacter[] = "\\ufffd";
constexpr char kHex[] = "0123456789abcdef";

std::string InvalidByte(unsigned char byte, InvalidBytes invalid) {
  if (invalid == InvalidBytes::kReplace) return kReplacementCharacter;
  return std::string("\\udc") + kHex[byte >> 4] + kHex[byte & 0xF];
}

std::string EscapedAscii(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass for a
  // control character.
  if (static_cast<unsigned char>(c) < 0x20) {
    return std::string("\\u00") + kHex[(c >> 4) & 0xF] + kHex[c & 0xF];
  }
  return std::string(1, c);
}

}  // namespace

// Each round removes at least one byte, so the loop ends on any input. Empty text gives a pair of
// quotes.
std::string JsonQuoted(std::string_view text, InvalidBytes invalid) {
  std::string quoted = "\"";
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      quoted += InvalidByte(static_cast<unsigned char>(text.front()), invalid);
      text.remove_prefix(1);
    } else if (length == 1) {
      quoted += EscapedAscii(text.front());
      text.remove_prefix(1);
    } else {
      quoted += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return quoted + "\"";
}

// value must be finished JSON, as it is appended unquoted. A key given twice is written twice, and
// ReadJsonObject refuses such a line.
JsonLine& JsonLine::Field(std::string_view key, const std::string& value) {
  if (!fields_.empty()) fields_ += ",";
  fields_ += JsonQuoted(key, invalid_) + ":" + value;
  return *this;
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) {
  return Field(key, JsonQuoted(value, invalid_));
}

JsonLine& JsonLine::Integer(std::string_view key, int64_t value) {
  return Field(key, std::to_string(value));
}

JsonLine& JsonLine::Number(std::string_view key, std::optional<double> value, int decimals) {
  // JSON has no form for NaN or infinity, so both become null like a missing value.
  if (!value || !std::isfinite(*value)) return Null(key);
  return Field(key, DecimalText(*value, decimals));
}

JsonLine& JsonLine::Boolean(std::string_view key, bool value) {
  return Field(key, value ? "true" : "false");
}

JsonLine& JsonLine::Null(std::string_view key) { return Field(key, "null"); }

JsonLine& JsonLine::Texts(std::string_view key, const std::vector<std::string>& values) {
  std::string array = "[";
  for (const std::string& value : values) {
    // More than the opening bracket means an element came before; even an empty text added its two
    // quotes.
    if (array.size() > 1) array += ',';
    array += JsonQuoted(value, invalid_);
  }
  return Field(key, array + "]");
}

JsonLine& JsonLine::Objects(std::string_view key, const std::vector<JsonLine>& values) {
  std::string array = "[";
  for (const JsonLine& value : values) {
    if (array.size() > 1) array += ',';
    // Each inner object was escaped with its own InvalidBytes choice, not with this line's.
    array += value.Object();
  }
  return Field(key, array + "]");
}

}  // namespace ombrel::cli
