// One opened output of an engine: the container and its streams' encoder
// settings.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "binding/library_objects.h"
#include "engine/opening/partial_file.h"
#include "engine/options/option_state.h"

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
  // The input stream it is made from, chosen when the output was opened
  // (option "map_all"); -1: chosen when the run maps its streams.
  int sourceFile = -1;
  int sourceStream = -1;
};

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// A container whose file, once opened, is closed with it.
struct OutputContextDeleter {
  void operator()(AVFormatContext* context) const;
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

struct OutputFile {
  // Whether the container writes a file of its own (not a muxer that names
  // and writes its files itself).
  bool WritesFile() const;
  // Whether the engine has the file open for writing.
  bool FileOpened() const { return context && context->pb != nullptr; }
  // Opens the file for writing unless it is open, then writes the
  // container's header, offering muxerOptions to the muxer (what it does not
  // know is dropped). A local file is written as a partial file beside its
  // name (PartialFile); pipes, devices and other protocols are written as
  // they are. fileIndex numbers the output in the messages. Raises
  // FFMpegException "Could not open '...'" or "Could not write header for
  // output file #n (incorrect codec parameters ?)".
  void WriteHeader(int fileIndex);
  // After the trailer: closes the file and puts a partial file in place,
  // over the file that was there when the output was opened only when the
  // result is complete (a stopped or cut-short result goes beside it, under
  // the next free name). writtenName tells where. Raises FFMpegException
  // when the file cannot be completed.
  void FinishFile(bool complete);
  // Closes the file (when it was opened) and frees the container; a partial
  // file not put in place is removed, and whatever was under the name stays.
  void Close();

  OutputContextPtr context;
  std::string fileName;
  std::vector<OutputStreamSettings> streams;
  // The input's streams the output does not keep as they are (left out, or
  // converted instead of copied), one line each naming the stream and why;
  // warned of when the conversion starts.
  std::vector<std::string> streamWarnings;
  // Offered to the muxer's own options when the header is written.
  NamedValues muxerOptions;
  // Offered to each encoder's own options when it is opened.
  NamedValues encoderOptions;
  // What a local output is written to until it is put in place.
  PartialFile partial;
  // A regular file had the output's name when it was opened: a complete
  // result replaces it.
  bool replacesFile = false;
  // Where the finished output lies; empty until then.
  std::string writtenName;
  // The run made nothing worth keeping: a file created for it goes again
  // when it is closed.
  bool discard = false;
};

}  // namespace ombrel
