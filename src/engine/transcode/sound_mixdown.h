// Sound mixed into fewer channels than its source has. The resampler mixes
// into float planes at the mix's own levels (fronts at unity, centre and
// surrounds at -3 dB) without scaling the whole sum down to what its
// loudest moment could reach; a peak limiter brings down only the moments
// that would clip, and a conversion takes the result to the encoder's
// sample format.
#pragma once

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "binding/library_objects.h"
#include "engine/transcode/peak_limiter.h"

namespace ombrel {

// The format the resampler mixes into.
inline constexpr AVSampleFormat kMixdownFormat = AV_SAMPLE_FMT_FLTP;

class SoundMixdown {
 public:
  // For the encoder's rate and layout. Throws FFMpegException.
  explicit SoundMixdown(const AVCodecContext& encoder);

  // Float planes of the encoder's layout with room for count mixed samples
  // (and what the limiter lets out at the end).
  uint8_t** Reserve(int count);
  // Limits the count samples mixed into the planes Reserve gave (at the end
  // of the sound: and lets out what the limiter still holds), and converts
  // them into converted, a frame of the encoder's format. Returns the
  // samples there. Throws FFMpegException.
  int Finish(int count, bool end, FramePtr& converted);

  // Samples mixed but held by the limiter's look-ahead.
  int HeldSamples() const { return limiter_.HeldSamples(); }

 private:
  const AVCodecContext& encoder_;
  PeakLimiter limiter_;
  FramePtr mixed_;
  std::vector<float*> drained_;  // where the limiter's held samples go at the end
  ResamplerPtr toEncoderFormat_;
};

}  // namespace ombrel
