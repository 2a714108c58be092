/*
 * Picks the result event out of a --json run's standard output, passing over lines that do not
 * parse as objects and events of other kinds.
 */
#include "conversion_result.h"

#include <optional>

#include "json_check.h"

namespace ombrel::testing {

ConversionResult ResultOf(const ProcessOutput& run) {
  ConversionResult found;
  for (const std::string& line : run.OutLines()) {
    const std::optional<JsonObject> object = ParseJsonObject(line);
    if (!object) continue;
    // A field that is missing or not a string reads as empty, so a null output becomes an empty
    // path.
    const auto text = [&object](const char* name) {
      const auto field = object->find(name);
      return field != object->end() && field->second.kind == JsonField::Kind::kString
                 ? field->second.text
                 : std::string();
    };
    if (text("event") != "result") continue;
    const auto warnings = object->find("warnings");
    found = {text("result"), text("message"), text("output"),
             warnings != object->end() ? warnings->second.texts : std::vector<std::string>()};
  }
  return found;
}

}  // namespace ombrel::testing
