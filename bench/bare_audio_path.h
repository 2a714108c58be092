// The bare transcoder's sound: decoder, resampler into the encoder's sample
// format, a queue that hands the encoder whole frames, and the encoder.
#pragma once

#include <cstdint>

#include "binding/library_objects.h"
#include "conversion_settings.h"
#include "media_writer.h"

namespace ombrel::bench {

class BareAudioPath {
 public:
  // Opens the decoder, the encoder and the resampler and adds the output
  // stream; before the writer begins.
  BareAudioPath(const ConversionSettings& settings, const AVStream& input, MediaWriter& writer);

  // Decodes the packet and encodes every whole frame of sound queued.
  void Convert(const AVPacket& packet);
  // Drains the decoder and the resampler, encodes the rest of the queue as a
  // short last frame, and drains the encoder.
  void Finish();

 private:
  void DecodeAndQueue(const AVPacket* packet);
  // Converts count samples (none: what the resampler still holds) and queues
  // them.
  void ResampleAndQueue(const uint8_t** samples, int count);
  // Encodes queued samples in frames of the encoder's size; at the end also
  // the rest.
  void EncodeQueued(bool endOfInput);

  MediaWriter& writer_;
  CodecContextPtr decoder_;
  CodecContextPtr encoder_;
  const AVStream* output_ = nullptr;
  ResamplerPtr resampler_;
  AudioFifoPtr queue_;
  FramePtr decoded_;
  FramePtr converted_;  // the resampler's output, grown when a block needs more
  FramePtr encoderFrame_;
  PacketPtr packet_;
  int64_t nextPts_ = 0;  // samples given to the encoder so far
};

}  // namespace ombrel::bench
