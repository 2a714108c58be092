/*
 * Keeps a sound format whose channel layout may own library memory: moves hand the layout over,
 * the destructor frees it, and Take records a frame's format so that Describes can test later
 * frames against it.
 */
#include "engine/transcode/stream_states.h"

#include <utility>

#include "binding/media_libraries.h"

namespace ombrel {

SoundFormat::SoundFormat(SoundFormat&& other) noexcept
    : sampleFormat(other.sampleFormat),
      sampleRate(other.sampleRate),
      layout(std::exchange(other.layout, AVChannelLayout{})) {}

SoundFormat& SoundFormat::operator=(SoundFormat&& other) noexcept {
  if (this != &other) {
    lav::av_channel_layout_uninit(&layout);
    sampleFormat = other.sampleFormat;
    sampleRate = other.sampleRate;
    // Leaves the source with zero channels, so its destructor frees nothing.
    layout = std::exchange(other.layout, AVChannelLayout{});
  }
  return *this;
}

SoundFormat::~SoundFormat() {
  if (layout.nb_channels != 0) lav::av_channel_layout_uninit(&layout);
}

bool SoundFormat::Describes(const AVFrame& frame) const {
  if (frame.format != sampleFormat || frame.sample_rate != sampleRate) return false;
  // An unspecified order names no speakers, so only the count is compared: an unordered frame of 2
  // channels matches a stored stereo layout.
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    return frame.ch_layout.nb_channels == layout.nb_channels;
  }
  return lav::av_channel_layout_compare(&frame.ch_layout, &layout) == 0;
}

void SoundFormat::Take(const AVFrame& frame) {
  sampleFormat = frame.format;
  sampleRate = frame.sample_rate;
  lav::av_channel_layout_uninit(&layout);
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    lav::av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
  } else {
    lav::av_channel_layout_copy(&layout, &frame.ch_layout);
  }
}

}  // namespace ombrel
