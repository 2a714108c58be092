// Reading back the flat JSON objects JsonLine writes, one per line: the
// lines a worker process sends its parent.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::cli {

struct JsonValue {
  enum class Kind { kText, kNumber, kBoolean, kNull };
  Kind kind = Kind::kNull;
  std::string text;  // UTF-8; a "\udcXX" escape is byte XX again
  double number = 0.0;
  bool boolean = false;
};

using JsonFields = std::map<std::string, JsonValue, std::less<>>;

// The fields of the one object line holds (blanks around it allowed); none
// when it holds anything else, a nested value included.
std::optional<JsonFields> ReadJsonObject(std::string_view line);

}  // namespace ombrel::cli
