// Opening a media file for reading, the same way for the engine and the probe.
#pragma once

#include <memory>
#include <string>

#include "binding/library_objects.h"

namespace ombrel {

struct MediaInputRequest {
  std::string fileName;
  // The demuxer to use; none: detected from the content.
  const AVInputFormat* format = nullptr;
  // A context prepared with the caller's settings; none: a fresh one.
  FormatContextPtr context;
  // Settings for the demuxers that know them; what none takes stays here.
  AVDictionary** demuxerOptions = nullptr;
  // Non-zero: the streams of every other program are discarded.
  int programId = 0;
  // Whether a file whose stream analysis fails still opens with what was
  // found (a file in which no stream at all is found never opens).
  bool tolerateIncompleteStreamInfo = false;
  // The caller's stop request (a task's), which every open and read of the
  // input gives up on; it must outlive the input. A stop of the whole
  // process (ProcessStopRequested) is honoured while the input opens.
  AVIOInterruptCB stop{};
  // A reader of the caller's own: the input is read through io, which
  // reader keeps alive as long as the input is open; none: fileName is read.
  AVIOContext* io = nullptr;
  std::shared_ptr<void> reader;
};

struct OpenedMediaInput {
  InputContextPtr context;  // none when the file did not open
  std::string failure;      // why it did not open
};

// Opens the file, reads its stream information under the codec lock and
// refuses a file without streams. Nothing stays open after a failure. A
// named pipe is read without ever waiting where a stop cannot reach
// (NamedPipeReader).
OpenedMediaInput OpenMediaInput(MediaInputRequest request);

}  // namespace ombrel
