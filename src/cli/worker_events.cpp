/*
 * Cuts a stream of bytes into lines and reads one line, a JSON object, into a WorkerEvent.
 * WorkerLines keeps the unfinished end of the stream between calls; ReadWorkerEvent keeps nothing
 * and looks at one line by itself. The "event" field picks which other fields are read. A field
 * that is missing or of the wrong JSON kind does not reject the line: it gets a fallback.
 */
#include "cli/worker_events.h"

#include <array>

#include "cli/json_reading.h"
#include "cli/log_levels.h"

namespace ombrel::cli {
namespace {

using Kind = WorkerEvent::Kind;

// The pointer goes into fields and holds only as long as they do.
const JsonValue* Find(const JsonFields& fields, std::string_view name) {
  const auto field = fields.find(name);
  return field == fields.end() ? nullptr : &field->second;
}

std::string TextOf(const JsonFields& fields, std::string_view name) {
  const JsonValue* value = Find(fields, name);
  return value != nullptr && value->kind == JsonValue::Kind::kText ? value->text : std::string();
}

// fallback when the field is null or missing.
template <typename T>
T NumberOf(const JsonFields& fields, std::string_view name, T fallback) {
  const JsonValue* value = Find(fields, name);
  if (value == nullptr || value->kind != JsonValue::Kind::kNumber) return fallback;
  return static_cast<T>(value->number);
}

// A missing "event" arrives here as an empty name and so becomes kOther, as an unknown one does.
Kind KindNamed(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, Kind>, 4> kKinds = {{
      {"start", Kind::kStart},
      {"progress", Kind::kProgress},
      {"log", Kind::kLog},
      {"result", Kind::kResult},
  }};
  for (const auto& [text, kind] : kKinds) {
    if (text == name) return kind;
  }
  return Kind::kOther;
}

// Failure is the fallback: a result that is missing or has an unknown name must not pass for a
// converted file.
JobState StateNamed(std::string_view name) {
  for (const JobState state : {JobState::kConverted, JobState::kIncomplete, JobState::kStopped}) {
    if (name == StateName(state)) return state;
  }
  return JobState::kFailed;
}

void ReadProgress(const JsonFields& fields, JobProgress& progress) {
  // -1 stands for a number that was not told, where 0 could be a real value.
  progress.frameNumber = NumberOf(fields, "frame", -1);
  progress.framesPerSecond = NumberOf(fields, "fps", -1);
  progress.currentMs = NumberOf<int64_t>(fields, "time_ms", 0);
  progress.totalMs = NumberOf<int64_t>(fields, "total_ms", -1);
  progress.bitrateKbps = NumberOf(fields, "bitrate_kbps", 0.0f);
  progress.sizeBytes = NumberOf<int64_t>(fields, "size", 0);
}

void ReadResult(const JsonFields& fields, WorkerEvent& event) {
  event.state = StateNamed(TextOf(fields, "result"));
  event.message = TextOf(fields, "message");
  const JsonValue* output = Find(fields, "output");
  // A size counts only with an output: without a name, both fields stay as WorkerEvent sets them.
  if (output != nullptr && output->kind == JsonValue::Kind::kText) {
    event.output = std::filesystem::path(output->text);
    event.size = NumberOf<int64_t>(fields, "size", -1);
  }
  const JsonValue* warnings = Find(fields, "warnings");
  if (warnings == nullptr || warnings->kind != JsonValue::Kind::kList) return;
  for (const JsonValue& warning : warnings->list) {
    if (warning.kind == JsonValue::Kind::kText) event.warnings.push_back(warning.text);
  }
}

}  // namespace

std::optional<WorkerEvent> ReadWorkerEvent(std::string_view line) {
  const std::optional<JsonFields> fields = ReadJsonObject(line);
  if (!fields) return std::nullopt;
  WorkerEvent event;
  event.kind = KindNamed(TextOf(*fields, "event"));
  switch (event.kind) {
    case Kind::kProgress: ReadProgress(*fields, event.progress); break;
    case Kind::kLog: {
      // A level that is missing or unknown is taken as an error.
      event.level = LogLevelNamed(TextOf(*fields, "level")).value_or(TLogLevel::llError);
      const JsonValue* file = Find(*fields, "file");
      // A null or missing "file" marks a message that belongs to no file.
      event.ofFile = file != nullptr && file->kind == JsonValue::Kind::kText;
      event.message = TextOf(*fields, "message");
      break;
    }
    case Kind::kResult: ReadResult(*fields, event); break;
    case Kind::kStart:
    case Kind::kOther: break;
  }
  return event;
}

// Returns the lines completed by bytes, without their newlines. With "ab" pending, "c\nde\nf"
// gives "abc" and "de" and leaves "f" for the next call. A last line without a newline is never
// returned.
std::vector<std::string> WorkerLines::Add(std::string_view bytes) {
  pending_ += bytes;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = pending_.find('\n'); end != std::string::npos;
       end = pending_.find('\n', start)) {
    lines.push_back(pending_.substr(start, end - start));
    start = end + 1;
  }
  // Erased once after the loop, since start indexes into the uncut text.
  pending_.erase(0, start);
  return lines;
}

}  // namespace ombrel::cli
