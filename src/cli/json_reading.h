// Reading back the flat JSON objects JsonLine writes, one per line: the
// lines a worker process sends its parent.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::cli {

struct JsonValue;
using JsonFields = std::map<std::string, JsonValue, std::less<>>;

struct JsonValue {
  enum class Kind { kText, kNumber, kBoolean, kNull, kObject, kList };
  Kind kind = Kind::kNull;
  std::string text;  // UTF-8; a "\udcXX" escape is byte XX again
  double number = 0.0;
  bool boolean = false;
  std::shared_ptr<const JsonFields> object;  // a nested object's fields
  std::vector<JsonValue> list;               // an array's values
};

// Objects and arrays nest no deeper than this in a line.
inline constexpr int kDeepestJsonNesting = 64;

// The fields of the one object line holds (blanks around it allowed); none
// when it holds anything else, nests deeper than kDeepestJsonNesting or
// names a key twice in one object, and then problem (when given) says why.
std::optional<JsonFields> ReadJsonObject(std::string_view line, std::string* problem = nullptr);

}  // namespace ombrel::cli
