#include "engine/transcode/sound_mixdown.h"

#include "binding/media_libraries.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/sound_buffer.h"

namespace ombrel {
namespace {

// -1 dBFS: lossy encoders overshoot the samples they are given a little, so
// the limiter leaves that much room below full scale.
constexpr float kCeiling = 0.891f;

ResamplerPtr FormatConverter(const AVCodecContext& encoder) {
  SwrContext* made = nullptr;
  // The library takes the layouts without const but only reads them.
  auto* layout = const_cast<AVChannelLayout*>(&encoder.ch_layout);
  const bool set =
      lav::swr_alloc_set_opts2(&made, layout, encoder.sample_fmt, encoder.sample_rate, layout,
                               kMixdownFormat, encoder.sample_rate, 0, nullptr) >= 0;
  ResamplerPtr converter(made);
  if (!set || lav::swr_init(made) < 0) {
    throw FFMpegException("Can not convert the mixed sound for the encoder");
  }
  return converter;
}

}  // namespace

SoundMixdown::SoundMixdown(const AVCodecContext& encoder)
    : encoder_(encoder),
      limiter_(encoder.ch_layout.nb_channels, encoder.sample_rate, kCeiling),
      drained_(static_cast<size_t>(encoder.ch_layout.nb_channels)),
      toEncoderFormat_(FormatConverter(encoder)) {}

uint8_t** SoundMixdown::Reserve(int count) {
  ReserveSamples(mixed_, kMixdownFormat, encoder_.sample_rate, encoder_.ch_layout,
                 count + limiter_.LookAhead());
  return mixed_->extended_data;
}

int SoundMixdown::Finish(int count, bool end, FramePtr& converted) {
  auto* const* planes = reinterpret_cast<float* const*>(mixed_->extended_data);
  int limited = limiter_.Process(planes, count);
  if (end) {
    // The drained samples follow those just let out.
    for (size_t channel = 0; channel < drained_.size(); ++channel) {
      drained_[channel] = planes[channel] + limited;
    }
    limited += limiter_.Drain(drained_.data());
  }
  if (limited <= 0) return 0;
  ReserveSamples(converted, encoder_.sample_fmt, encoder_.sample_rate, encoder_.ch_layout, limited);
  const int written = lav::swr_convert(toEncoderFormat_.get(), converted->extended_data, limited,
                                       const_cast<const uint8_t**>(mixed_->extended_data), limited);
  if (written < 0) throw FFMpegException("Can not convert the mixed sound for the encoder");
  return written;
}

}  // namespace ombrel
