#include "cli/watch_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "cli/json_line.h"
#include "cli/json_reading.h"

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kStoppedResult[] = "stopped";

// FNV-1a, 64 bits: the same name on every machine and build.
uint64_t NameHash(const std::string& text) {
  // The multiplication wraps modulo 2^64, which the algorithm counts on. A change to either
  // constant renames the state files, and the records under the old names would no longer be
  // found.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char byte : text) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string SystemText(int error) { return std::generic_category().message(error); }

std::optional<std::string> TextField(const JsonFields& fields, const char* name) {
  const auto field = fields.find(name);
  if (field == fields.end() || field->second.kind != JsonValue::Kind::kText) return std::nullopt;
  return field->second.text;
}

// The whole text must be the number: "12x" stops at the x, short of the end, and gives none. So do
// a value too large for Number and a minus sign before an unsigned one.
template <typename Number>
std::optional<Number> NumberIn(const std::optional<std::string>& text) {
  Number value{};
  if (!text) return std::nullopt;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Writes every byte of text, going on after a short write (a disk that
// fills up takes part of it): false, with errno, when a write fails. The
// file is opened to append, so the line goes to its end.
bool WriteWhole(int file, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(file, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

fs::path WatchStateFile(const fs::path& stateFolder, const fs::path& watchedFolder, int preset,
                        const std::string& outputFolder) {
  // The line breaks keep the parts apart. Without them preset 1 with output "2/x" and preset 12
  // with output "/x" would both end in "12/x" and share a file.
  const std::string key =
      watchedFolder.string() + '\n' + std::to_string(preset) + '\n' + outputFolder;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.jsonl", static_cast<unsigned long long>(NameHash(key)));
  return stateFolder / "watch" / name;
}

WatchState::WatchState(fs::path file) : file_(std::move(file)) {
  std::error_code error;
  fs::create_directories(file_.parent_path(), error);
  if (error) {
    throw WatchStateError("the watch's state folder cannot be made: " +
                          file_.parent_path().string() + ": " + error.message());
  }
  // The lock belongs to the open file, so an inherited descriptor would keep it held; O_CLOEXEC
  // closes it in programs started from here.
  lock_ = UniqueFd(::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (lock_.Get() < 0) {
    throw WatchStateError("the watch's state file cannot be opened: " + file_.string() + ": " +
                          SystemText(errno));
  }
  if (::flock(lock_.Get(), LOCK_EX | LOCK_NB) != 0) {
    throw WatchStateError(
        "this folder is watched already with the same preset and output folder (the state "
        "file " +
        file_.string() + " is in use)");
  }
  // Read only under the lock, when no other watch can be appending.
  ReadRecords();
}

void WatchState::ReadRecords() {
  std::ifstream lines(file_);
  std::string line;
  // A line cut short by a killed watch is no object and is passed over.
  while (std::getline(lines, line)) {
    const std::optional<JsonFields> fields = ReadJsonObject(line);
    if (!fields) continue;
    const std::optional<std::string> source = TextField(*fields, "source");
    const auto size = NumberIn<uintmax_t>(TextField(*fields, "size"));
    const auto modified = NumberIn<int64_t>(TextField(*fields, "modified_ns"));
    const std::optional<std::string> result = TextField(*fields, "result");
    if (!source || !size || !modified || !result) continue;
    const auto retry = fields->find("retry");
    const bool retried = retry != fields->end() &&
                         retry->second.kind == JsonValue::Kind::kBoolean && retry->second.boolean;
    Remember({*source, *size, *modified}, *result, retried);
  }
}

void WatchState::Remember(const FileVersion& version, const std::string& result, bool retry) {
  if (result == kStoppedResult) {
    done_.erase(version);
  } else if (retry) {
    done_.erase(version);
    retried_.insert(version);
  } else {
    done_.insert(version);
  }
}

bool WatchState::Done(const FileVersion& version) const { return done_.contains(version); }

void WatchState::Record(const WatchRecord& record) {
  // Sizes and times as text: a JSON number reads back as a double, which
  // holds no time in nanoseconds exactly.
  JsonLine fields(InvalidBytes::kEscape);
  fields.Text("source", record.source.path.string())
      .Text("size", std::to_string(record.source.size))
      .Text("modified_ns", std::to_string(record.source.modifiedNs))
      .Text("output", record.output.string())
      .Text("result", record.result);
  if (record.retry) fields.Boolean("retry", true);
  const std::string line = fields.Object() + '\n';
  struct stat before {};
  const bool measured = ::fstat(lock_.Get(), &before) == 0;
  if (!WriteWhole(lock_.Get(), line) || ::fdatasync(lock_.Get()) != 0) {
    const int error = errno;
    // A part of the line would join the next watch's first record: it goes.
    if (measured) {
      const int dropped = ::ftruncate(lock_.Get(), before.st_size);
      static_cast<void>(dropped);
    }
    throw WatchStateError("the watch's state file cannot be written: " + file_.string() + ": " +
                          SystemText(error));
  }
  Remember(record.source, record.result, record.retry);
}

}  // namespace ombrel::cli
