// A media file with one stream, written from the packets of encoders the
// test drives itself; several encoders may take turns, so that the stream
// changes its picture size or sound format in the middle.
#pragma once

#include <filesystem>

#include "binding/library_objects.h"

namespace ombrel::testing {

class OneStreamFile {
 public:
  // Creates the file (its container chosen by its name) with one stream
  // described by encoder, and writes its header; throws MediaError.
  OneStreamFile(const std::filesystem::path& file, const AVCodecContext& encoder);
  OneStreamFile(const OneStreamFile&) = delete;
  OneStreamFile& operator=(const OneStreamFile&) = delete;
  // Closes the file, finished or not.
  ~OneStreamFile();

  // Sends frame (none: the end of that encoder's input) to encoder and
  // writes every packet it gives, its times taken from the encoder's time
  // base; throws MediaError.
  void Encode(AVCodecContext& encoder, const AVFrame* frame);
  // Writes the trailer; throws MediaError.
  void Finish();

 private:
  void Write(AVPacket& packet, AVRational encoderBase);

  FormatContextPtr context_;
  AVStream* stream_ = nullptr;
  PacketPtr packet_;
};

}  // namespace ombrel::testing
