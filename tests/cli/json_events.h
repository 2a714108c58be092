// Reading the JSON lines of a --json run: each file's result and the
// summary, and waiting on a running process for one event.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert_process.h"
#include "json_check.h"

namespace ombrel::testing {

// A field's text, "" when the object has none.
std::string TextOf(const JsonObject& object, const std::string& name);
// Whether the field is there and null.
bool IsNull(const JsonObject& object, const std::string& name);

// What a --json run said: each file's result, and the summary (and every
// event in order, for a run that may report a file more than once). Adds a
// test failure for each line that is not JSON.
struct JsonRun {
  std::map<std::string, JsonObject> results;
  std::optional<JsonObject> summary;
  std::vector<JsonObject> events;
};
JsonRun ReadJsonRun(const ProcessOutput& output);

using EventMatch = std::function<bool(const JsonObject&)>;
// Reads lines until an event that found accepts; none when the output ends
// first.
std::optional<JsonObject> WaitForEvent(ConvertProcess& process, const EventMatch& found);
// The same, giving up after a while: none when the output ends first or
// nothing found accepts comes in time.
std::optional<JsonObject> WaitForEvent(ConvertProcess& process, const EventMatch& found,
                                       std::chrono::seconds within);
// Accepts the events of one kind ("progress", "result", ...) of one file.
EventMatch EventOf(const std::string& kind, const std::filesystem::path& file);
// Accepts a progress event of file once some of its output is written (an
// encoder may hold the first pictures back for a while).
EventMatch WrittenProgressOf(const std::filesystem::path& file);

// The process id of the worker that converts file, from the line a run
// with "--log-level debug" tells it in; -1 when the output ends first.
pid_t WorkerPid(ConvertProcess& process, const std::filesystem::path& file);

}  // namespace ombrel::testing
