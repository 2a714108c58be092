// One opened output of an engine: the container and its streams' encoder
// settings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "binding/library_objects.h"
#include "engine/option_state.h"

namespace ombrel {

struct OutputStreamSettings {
  // The encoder's settings; opened by the transcode set-up.
  CodecContextPtr encoder;
  // The encoder chosen for the stream, or none for stream copy.
  const AVCodec* codec = nullptr;
  bool streamCopy = false;
  BitstreamFilterChain bitstreamFilters;
  // Fixed quality in the libraries' lambda units (0: none).
  float quality = 0;
};

using NamedValues = std::vector<std::pair<std::string, std::string>>;

struct OutputFile {
  OutputFile() = default;
  OutputFile(OutputFile&&) = default;
  OutputFile& operator=(OutputFile&&) = default;
  ~OutputFile();

  // Whether the container writes a file of its own.
  bool WritesFile() const;
  // Opens the file for writing (truncating it) unless that was done; false
  // when it cannot be opened.
  bool OpenFile();
  // Closes the file (when it was opened) and frees the container.
  void Close();

  FormatContextPtr context;
  std::string fileName;
  std::vector<OutputStreamSettings> streams;
  // Whether the file was opened for writing, which truncates it. An existing
  // file is only opened when the header is written, so that a task that never
  // gets there leaves it as it was.
  bool fileOpened = false;
  // Offered to the muxer's own options when the header is written; what it
  // does not know is dropped.
  NamedValues muxerOptions;
  // Offered to each encoder's own options when it is opened.
  NamedValues encoderOptions;
};

}  // namespace ombrel
