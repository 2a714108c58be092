// Opening media files and decoding one of their streams, for the analysis
// helpers.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "binding/library_objects.h"

namespace ombrel::testing {

// A file that cannot be opened, read or decoded.
class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens a file and reads its stream information; throws MediaError.
InputContextPtr OpenMedia(const std::filesystem::path& file);

// Opens a decoder for the stream, its packets' time base set; throws
// MediaError. fileName names the file in messages.
CodecContextPtr OpenDecoder(const AVStream& stream, const std::string& fileName);

// One stream of a file with an opened decoder.
class StreamDecoder {
 public:
  // streamIndex < 0: the file's best stream of type; else that stream, which
  // must be of type.
  StreamDecoder(const std::filesystem::path& file, AVMediaType type, int streamIndex);

  const AVStream& Stream() const { return *input_->streams[streamIndex_]; }
  AVCodecContext& Decoder() { return *decoder_; }

  // Decodes the whole stream, handing every frame to onFrame in output order.
  void ForEachFrame(const std::function<void(const AVFrame&)>& onFrame);
  // Hands every packet of the stream to onPacket in file order.
  void ForEachPacket(const std::function<void(AVPacket&)>& onPacket);

 private:
  void ReceiveFrames(const std::function<void(const AVFrame&)>& onFrame);

  std::string fileName_;
  InputContextPtr input_;
  int streamIndex_;
  CodecContextPtr decoder_;
  FramePtr frame_;
};

// Seconds of a timestamp in timeBase.
double SecondsOf(int64_t timestamp, AVRational timeBase);

// A codec tag as its four characters ("DIVX", "hvc1").
std::string FourCcText(uint32_t tag);

}  // namespace ombrel::testing
