// An MP4 (or any container the file name asks for) being written: streams
// taken from opened encoders, and the packets those encoders give.
#pragma once

#include <filesystem>

#include "binding/library_objects.h"

namespace ombrel::bench {

class MediaWriter {
 public:
  // bitExact: no random identifiers or dates, the same bytes on every run.
  MediaWriter(const std::filesystem::path& file, bool bitExact);
  MediaWriter(const MediaWriter&) = delete;
  MediaWriter& operator=(const MediaWriter&) = delete;
  ~MediaWriter();

  // Whether encoders must put their headers out of band; ask before opening
  // them.
  bool NeedsGlobalHeader() const;
  // Adds a stream carrying the opened encoder's packets; before Begin only.
  AVStream& AddStream(const AVCodecContext& encoder);
  // Creates the file and writes the header.
  void Begin();
  // Writes a packet of stream, its timestamps in the encoder's timeBase.
  void Write(AVPacket& packet, const AVStream& stream, AVRational timeBase);
  void Finish();

 private:
  std::filesystem::path file_;
  FormatContextPtr context_;
};

// Sends frame (none: the end of the stream) to the encoder and writes every
// packet it gives back as a packet of stream. A picture lasts one tick of the
// encoder's time base.
void EncodeAndWrite(AVCodecContext& encoder, const AVFrame* frame, AVPacket& packet,
                    MediaWriter& writer, const AVStream& stream);

}  // namespace ombrel::bench
