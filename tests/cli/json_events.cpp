/*
 * Turns the JSON lines of a run into fields that tests can look up, either from the whole output
 * of an ended run or line by line while the process still runs. The waiting functions share the
 * process's output: each line they read is used up, matching or not, so waits must follow the
 * order in which the events are printed. The matchers are built on one another, and all compare
 * the event and file fields as text.
 */
#include "json_events.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ombrel::testing {

std::string TextOf(const JsonObject& object, const std::string& name) {
  const auto field = object.find(name);
  return field == object.end() ? std::string() : field->second.text;
}

bool IsNull(const JsonObject& object, const std::string& name) {
  const auto field = object.find(name);
  return field != object.end() && field->second.kind == JsonField::Kind::kNull;
}

JsonRun ReadJsonRun(const ProcessOutput& output) {
  JsonRun run;
  for (const std::string& line : output.OutLines()) {
    const std::optional<JsonObject> event = ParseJsonObject(line);
    if (!event) {
      ADD_FAILURE() << "not JSON: " << line;
      continue;
    }
    run.events.push_back(*event);
    // A file reported twice keeps its last result here, while events keeps both.
    if (TextOf(*event, "event") == "result") run.results[TextOf(*event, "file")] = *event;
    if (TextOf(*event, "event") == "summary") run.summary = *event;
  }
  return run;
}

std::optional<JsonObject> WaitForEvent(ConvertProcess& process, const EventMatch& found) {
  while (const std::optional<std::string> line = process.ReadLine()) {
    const std::optional<JsonObject> event = ParseJsonObject(*line);
    // Lines that are not JSON are passed over without a test failure, unlike in ReadJsonRun.
    if (event && found(*event)) return event;
  }
  return std::nullopt;
}

std::optional<JsonObject> WaitForEvent(ConvertProcess& process, const EventMatch& found,
                                       std::chrono::seconds within) {
  // Fixed once, so lines that do not match never lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (const std::optional<std::string> line = process.ReadLineBefore(deadline)) {
    const std::optional<JsonObject> event = ParseJsonObject(*line);
    if (event && found(*event)) return event;
  }
  return std::nullopt;
}

EventMatch EventOf(const std::string& kind, const std::filesystem::path& file) {
  // Captured by value, because the matcher outlives this call's arguments.
  return [kind, file](const JsonObject& event) {
    return TextOf(event, "event") == kind && TextOf(event, "file") == file.string();
  };
}

EventMatch WrittenProgressOf(const std::filesystem::path& file) {
  return [progress = EventOf("progress", file)](const JsonObject& event) {
    const auto time = event.find("time_ms");
    return progress(event) && time != event.end() && time->second.number > 0;
  };
}

pid_t WorkerPid(ConvertProcess& process, const std::filesystem::path& file) {
  constexpr std::string_view kPidMessage = "converting in process ";
  const std::optional<JsonObject> line = WaitForEvent(process, [&](const JsonObject& event) {
    return EventOf("log", file)(event) && TextOf(event, "message").starts_with(kPidMessage);
  });
  if (!line) return -1;
  // The digits follow the prefix: "converting in process 4321" gives 4321. std::stol throws if no
  // number stands there.
  return static_cast<pid_t>(std::stol(TextOf(*line, "message").substr(kPidMessage.size())));
}

}  // namespace ombrel::testing
