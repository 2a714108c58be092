// A strict reader of one JSON object per line, enough to check what the
// program writes for scripts: every value is checked against the JSON
// grammar (UTF-8 included); the object's own fields are kept (an array of
// strings or of objects too), other nested values only checked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::testing {

struct JsonField;
using JsonObject = std::map<std::string, JsonField>;

struct JsonField {
  // An empty array is kStrings.
  enum class Kind { kString, kNumber, kBoolean, kNull, kNested, kStrings, kObjects };
  Kind kind = Kind::kNull;
  std::string text;  // a string, decoded to UTF-8
  double number = 0.0;
  bool boolean = false;
  std::vector<std::string> texts;   // an array of strings (kStrings)
  std::vector<JsonObject> objects;  // an array of objects (kObjects)
};

// The object line holds; none when line is anything but exactly one JSON
// object (blanks around it allowed) or repeats a field name.
std::optional<JsonObject> ParseJsonObject(std::string_view line);

}  // namespace ombrel::testing
