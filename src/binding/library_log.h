// The media libraries' log: level conversion, the process-wide level filter
// and the callback that turns library messages into whole lines.
//
// Engine levels: -1 quiet, 0 error, 1 information, 2 debug, 3 trace.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ombrel {

int EngineLevelFromLibrary(int libraryLevel);
int LibraryLevelFromEngine(int engineLevel);

// The libraries' current level on the engine scale; library lines above it
// are dropped.
int LibraryLogFilter();
// Sets the libraries' level (engine scale) and reads it back into the filter.
void SetLibraryLogLevel(int engineLevel);
// Reads the libraries' level back into the filter.
void RefreshLibraryLogFilter();

// Receives every complete library line with its engine level, on the thread
// that logged it.
using LibraryLogSink = std::function<void(int engineLevel, const std::string& line)>;

// Forgets the unfinished line every thread holds.
void ClearPendingLibraryText();

// Points the libraries' log at our callback; lines go to sink (none: dropped).
void InstallLibraryLogCallback(LibraryLogSink sink);

// Keeps the error lines the libraries log on this thread while it lives,
// whatever the log level lets through: the reason behind a call that failed
// (an encoder that cannot be opened says why only in its log). Works while
// our callback is installed.
class LibraryErrorLines {
 public:
  LibraryErrorLines();
  ~LibraryErrorLines();
  LibraryErrorLines(const LibraryErrorLines&) = delete;
  LibraryErrorLines& operator=(const LibraryErrorLines&) = delete;

  // The lines kept, without the name of the object that logged them, joined
  // by "; "; empty when none.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
  std::vector<std::string>* outer_;
};

}  // namespace ombrel
