// One JSON object on one line, built field by field, for scripts that read
// the program's output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::cli {

// What becomes of a byte that is no valid UTF-8.
enum class InvalidBytes {
  kReplace,  // U+FFFD, for scripts
  // "\udcXX" for byte XX: a lone surrogate, which no valid UTF-8 holds, so
  // that ReadJsonObject gives the very bytes back (a worker's lines carry
  // file names exactly).
  kEscape,
};

// text as a JSON string: quoted, with quotes, backslashes and control
// characters escaped; bytes that are no valid UTF-8 as invalid says.
std::string JsonQuoted(std::string_view text, InvalidBytes invalid = InvalidBytes::kReplace);

class JsonLine {
 public:
  explicit JsonLine(InvalidBytes invalid = InvalidBytes::kReplace) : invalid_(invalid) {}

  JsonLine& Text(std::string_view key, std::string_view value);
  JsonLine& Integer(std::string_view key, int64_t value);
  // A number with the given decimals; none or not finite: null.
  JsonLine& Number(std::string_view key, std::optional<double> value, int decimals);
  JsonLine& Boolean(std::string_view key, bool value);
  JsonLine& Null(std::string_view key);
  // An array of texts.
  JsonLine& Texts(std::string_view key, const std::vector<std::string>& values);
  // An array of objects, each built as a line of its own.
  JsonLine& Objects(std::string_view key, const std::vector<JsonLine>& values);

  // The object, without a line break.
  std::string Object() const { return "{" + fields_ + "}"; }

 private:
  JsonLine& Field(std::string_view key, const std::string& value);

  InvalidBytes invalid_;
  std::string fields_;
};

}  // namespace ombrel::cli
