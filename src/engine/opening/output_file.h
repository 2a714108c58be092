// One opened output of an engine: the container and its streams' encoder
// settings.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "binding/library_objects.h"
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
};

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// A container whose file, once opened, is closed with it.
struct OutputContextDeleter {
  void operator()(AVFormatContext* context) const;
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

// A file written under a temporary name beside the one it replaces; removed
// unless it was put in place.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile();

  // Creates an empty file beside target with target's permissions; false
  // when that is not possible.
  bool Create(const std::filesystem::path& target);
  const std::filesystem::path& Path() const { return path_; }
  bool Active() const { return !path_.empty(); }
  // Renames it over the target; false when that fails (it is then removed).
  bool PutInPlace();

 private:
  void Remove();

  std::filesystem::path path_;
  std::filesystem::path target_;
};

struct OutputFile {
  // Whether the container writes a file of its own (not a muxer that names
  // and writes its files itself).
  bool WritesFile() const;
  // Whether the engine has the file open for writing.
  bool FileOpened() const { return context && context->pb != nullptr; }
  // Creates the file, which did not exist, and keeps it open for the header;
  // false when it cannot be created.
  bool CreateFile();
  // Opens the file for writing unless it is open, then writes the
  // container's header, offering muxerOptions to the muxer (what it does not
  // know is dropped). A file that existed is not touched: the output goes to
  // a file beside it that replaces it only when the output is finished.
  // fileIndex numbers the output in the messages. Raises FFMpegException
  // "Could not open '...'" or "Could not write header for output file #n
  // (incorrect codec parameters ?)".
  void WriteHeader(int fileIndex);
  // After the trailer: closes the file and puts a replacement in place.
  // Raises FFMpegException when the file cannot be completed.
  void FinishFile();
  // Closes the file (when it was opened) and frees the container; an
  // unfinished replacement is removed, the file it was to replace stays.
  void Close();

  OutputContextPtr context;
  std::string fileName;
  std::vector<OutputStreamSettings> streams;
  // Offered to the muxer's own options when the header is written.
  NamedValues muxerOptions;
  // Offered to each encoder's own options when it is opened.
  NamedValues encoderOptions;
  // Where the output goes while an existing file waits to be replaced.
  ReplacementFile replacement;
  // The run made nothing worth keeping: a file created for it goes again
  // when it is closed.
  bool discard = false;
};

}  // namespace ombrel
