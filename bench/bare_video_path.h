// The bare transcoder's pictures: decoder, scaler to the output size (none
// when the size stays), and encoder, with one scaled picture reused for
// every frame.
#pragma once

#include "binding/library_objects.h"
#include "conversion_settings.h"
#include "media_writer.h"

namespace ombrel::bench {

class BareVideoPath {
 public:
  // Opens the decoder and the encoder and adds the output stream; before the
  // writer begins.
  BareVideoPath(const ConversionSettings& settings, const AVStream& input, MediaWriter& writer);

  // Decodes the packet and encodes every picture it gives.
  void Convert(const AVPacket& packet);
  // Drains the decoder and the encoder.
  void Finish();

 private:
  void DecodeAndEncode(const AVPacket* packet);
  void Encode(const AVFrame& decoded);

  const AVStream& input_;
  MediaWriter& writer_;
  CodecContextPtr decoder_;
  CodecContextPtr encoder_;
  const AVStream* output_ = nullptr;
  ScalerPtr scaler_;
  FramePtr decoded_;
  FramePtr scaled_;
  PacketPtr packet_;
};

}  // namespace ombrel::bench
