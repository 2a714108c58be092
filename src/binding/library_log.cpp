/*
 * Receives the messages of the media libraries, joins their pieces into whole lines and hands
 * these to the installed sink. LibraryLogCallback does the work on whichever thread logs.
 * Unfinished text and the list of kept error lines belong to the thread, while the filter, the
 * sink and the generation number are shared. Levels are translated between the libraries' scale
 * and the engine's, which runs from -1 (quiet) to 3. The library functions are reached through
 * pointers that are null until the libraries are bound.
 */
#include "binding/library_log.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

// Includes the closing zero, so a line holds at most 2047 characters.
constexpr size_t kLineBufferSize = 2048;

// In engine levels, and 1 until RefreshLibraryLogFilter reads the library's own level. Atomic,
// because logging threads read it while another may set it.
std::atomic<int> logFilter{1};
std::mutex sinkMutex;
LibraryLogSink librarySink;
// The text after the last line feed of this thread's messages, valid while
// its generation is the current one (ClearPendingLibraryText moves it on).
thread_local std::string pendingText;
thread_local uint64_t pendingGeneration = 0;
std::atomic<uint64_t> currentGeneration{0};
// Where this thread's error lines are kept (LibraryErrorLines), if anywhere.
thread_local std::vector<std::string>* keptErrorLines = nullptr;

// Writes "[name @ ADDRESS]" for a context whose first member is its class.
size_t WritePrefix(char* buffer, void* context) {
  if (context == nullptr) return 0;
  const AVClass* avClass = *static_cast<const AVClass**>(context);
  if (avClass == nullptr || avClass->item_name == nullptr) return 0;
  const int written =
      std::snprintf(buffer, kLineBufferSize, "[%s @ %08" PRIXPTR "]", avClass->item_name(context),
                    reinterpret_cast<uintptr_t>(avClass));
  // snprintf returns the length it wanted, not what fitted: a wanted 3000 becomes 2047, so the
  // caller's offset stays inside the buffer.
  return written > 0 ? std::min(static_cast<size_t>(written), kLineBufferSize - 1) : 0;
}

void LibraryLogCallback(void* context, int level, const char* format, va_list arguments) {
  const int engineLevel = EngineLevelFromLibrary(level);
  const bool filtered = engineLevel > logFilter.load();
  // Errors are wanted by a LibraryErrorLines on this thread even when the filter keeps them from
  // the sink.
  const bool kept = keptErrorLines != nullptr && engineLevel == 0;
  if (filtered && !kept) return;

  if (pendingGeneration != currentGeneration.load()) {
    pendingText.clear();
    pendingGeneration = currentGeneration.load();
  }
  char buffer[kLineBufferSize] = {};
  size_t used = 0;
  // A message that continues a line goes behind the text already pending and gets no second
  // prefix.
  if (!pendingText.empty()) {
    used = std::min(pendingText.size(), kLineBufferSize - 1);
    pendingText.copy(buffer, used);
  } else {
    used = WritePrefix(buffer, context);
  }
  const size_t room = kLineBufferSize - used;
  const int wanted = std::vsnprintf(buffer + used, room, format, arguments);
  // A message cut at the buffer's end ends its line there; kept pending, it
  // would fill the buffer and swallow every later message of the thread.
  const bool cut = wanted < 0 || static_cast<size_t>(wanted) >= room;

  std::vector<std::string> lines;
  std::string_view text(buffer);
  // With "a\nb" the line "a" is finished here and "b" stays pending for the next message.
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (cut && !text.empty()) {
    lines.emplace_back(text);
    text = {};
  }
  pendingText.assign(text);
  if (lines.empty()) return;
  if (kept) keptErrorLines->insert(keptErrorLines->end(), lines.begin(), lines.end());
  if (filtered) return;

  LibraryLogSink sink;
  {
    // Copied under the lock and called outside it, so a sink may log or install another sink
    // without a deadlock. A replaced sink can therefore still receive lines for a moment.
    std::lock_guard lock(sinkMutex);
    sink = librarySink;
  }
  if (!sink) return;
  for (const std::string& line : lines) sink(engineLevel, line);
}

// A line without the "[name @ address]" of the object that logged it.
std::string_view WithoutPrefix(std::string_view line) {
  // "[mov @ 0055AA10] not found" becomes "not found"; a line without a closing bracket keeps its
  // start.
  if (line.starts_with('[')) {
    const size_t end = line.find(']');
    if (end != std::string_view::npos) line.remove_prefix(end + 1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

// Objects of this type nest on one thread: the newest collects the lines and remembers the one
// before it. They must be destroyed on the same thread, in reverse order.
LibraryErrorLines::LibraryErrorLines() : outer_(keptErrorLines) { keptErrorLines = &lines_; }

LibraryErrorLines::~LibraryErrorLines() {
  // The outer object also gets the lines collected here, so its text covers the inner span as
  // well.
  if (outer_ != nullptr) outer_->insert(outer_->end(), lines_.begin(), lines_.end());
  keptErrorLines = outer_;
}

std::string LibraryErrorLines::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    const std::string_view reason = WithoutPrefix(line);
    if (reason.empty()) continue;
    if (!text.empty()) text += "; ";
    text += reason;
  }
  return text;
}

// Each step takes in the levels up to its bound: a warning (24) lies above error (16) and within
// info (32), so it gives 1.
int EngineLevelFromLibrary(int libraryLevel) {
  if (libraryLevel <= AV_LOG_QUIET) return -1;
  if (libraryLevel <= AV_LOG_ERROR) return 0;
  if (libraryLevel <= AV_LOG_INFO) return 1;
  if (libraryLevel <= AV_LOG_DEBUG) return 2;
  return 3;
}

int LibraryLevelFromEngine(int engineLevel) {
  if (engineLevel < 0) return AV_LOG_QUIET;
  switch (engineLevel) {
    case 0: return AV_LOG_ERROR;
    case 1: return AV_LOG_INFO;
    case 2: return AV_LOG_DEBUG;
    default: return AV_LOG_TRACE;
  }
}

int LibraryLogFilter() { return logFilter.load(); }

// The pending texts of other threads cannot be reached from here. Raising the number makes each
// thread drop its own at its next message that is not filtered out.
void ClearPendingLibraryText() { ++currentGeneration; }

void RefreshLibraryLogFilter() {
  if (lav::av_log_get_level != nullptr) logFilter = EngineLevelFromLibrary(lav::av_log_get_level());
}

void SetLibraryLogLevel(int engineLevel) {
  if (lav::av_log_set_level == nullptr) return;
  lav::av_log_set_level(LibraryLevelFromEngine(engineLevel));
  // Reads the level back from the library, so the filter follows what the library really uses.
  RefreshLibraryLogFilter();
}

void InstallLibraryLogCallback(LibraryLogSink sink) {
  {
    std::lock_guard lock(sinkMutex);
    librarySink = std::move(sink);
  }
  // The sink is stored first, so the callback finds it from its first message on. Before binding,
  // the sink is stored but no callback is registered.
  if (lav::av_log_set_callback != nullptr) lav::av_log_set_callback(LibraryLogCallback);
}

}  // namespace ombrel
