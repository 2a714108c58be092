/*
 * Turns a sound stream into a single run of float samples, whatever sample format the decoder
 * delivers. Both public decoders go through DecodeAudioWith, which takes rate, channel count and
 * start time from the first frame and leaves it to a callback to append each frame's mean or one
 * chosen channel. Samples are joined end to end, so a gap between later timestamps leaves no
 * silence in the result.
 */
#include "support/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "support/media_input.h"

namespace ombrel::testing {
namespace {

// Scales integers to -1.0 up to just under 1.0. Unsigned samples are centred on 128, so 0 gives
// -1.0 and 255 gives about 0.992; for int16_t, -32768 gives -1.0. Floating-point samples pass
// unscaled and may exceed full scale.
template <typename Sample>
double Load(const uint8_t* source, int index) {
  const Sample value = reinterpret_cast<const Sample*>(source)[index];
  if constexpr (std::is_floating_point_v<Sample>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_unsigned_v<Sample>) {
    return (static_cast<double>(value) - 128.0) / 128.0;
  } else {
    // The minimum becomes a double before it is negated, because its positive counterpart does not
    // fit the integer type.
    return static_cast<double>(value) / -static_cast<double>(std::numeric_limits<Sample>::min());
  }
}

// One sample of one channel, in any packed or planar format.
double SampleAt(const AVFrame& frame, int channel, int index) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = lav::av_sample_fmt_is_planar(format) != 0;
  const uint8_t* plane = frame.extended_data[planar ? channel : 0];
  // Packed formats interleave the channels in plane 0: in stereo, sample 3 of channel 1 is at 3 *
  // 2 + 1 = 7. Planar formats have one plane per channel, indexed directly.
  const int position = planar ? index : index * frame.ch_layout.nb_channels + channel;
  // Mapping to the packed twin lets one case serve both layouts, since the position is already
  // worked out.
  switch (lav::av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return Load<uint8_t>(plane, position);
    case AV_SAMPLE_FMT_S16: return Load<int16_t>(plane, position);
    case AV_SAMPLE_FMT_S32: return Load<int32_t>(plane, position);
    case AV_SAMPLE_FMT_S64: return Load<int64_t>(plane, position);
    case AV_SAMPLE_FMT_FLT: return Load<float>(plane, position);
    case AV_SAMPLE_FMT_DBL: return Load<double>(plane, position);
    default: break;
  }
  throw MediaError(std::string("cannot read samples of format ") +
                   lav::av_get_sample_fmt_name(format));
}

void AppendMono(const AVFrame& frame, std::vector<float>& samples) {
  const int channels = frame.ch_layout.nb_channels;
  for (int index = 0; index < frame.nb_samples; ++index) {
    double sum = 0.0;
    for (int channel = 0; channel < channels; ++channel) sum += SampleAt(frame, channel, index);
    // Dividing by the channel count keeps the mix within full scale; opposite samples such as 0.5
    // and -0.5 cancel to 0.
    samples.push_back(static_cast<float>(sum / channels));
  }
}

void AppendChannel(const AVFrame& frame, int channel, std::vector<float>& samples) {
  // Channels count from 0, so an index equal to the count is already outside: stereo has 0 and 1.
  if (channel >= frame.ch_layout.nb_channels) {
    throw MediaError("the sound has no channel " + std::to_string(channel));
  }
  for (int index = 0; index < frame.nb_samples; ++index)
    samples.push_back(static_cast<float>(SampleAt(frame, channel, index)));
}

// Decodes the stream, handing each frame and the samples so far to append.
template <typename Append>
DecodedAudio DecodeAudioWith(const std::filesystem::path& file, int streamIndex, Append append) {
  StreamDecoder decoder(file, AVMEDIA_TYPE_AUDIO, streamIndex);
  const AVRational timeBase = decoder.Stream().time_base;
  DecodedAudio audio;
  bool first = true;
  decoder.ForEachFrame([&](const AVFrame& frame) {
    if (first) {
      audio.sampleRate = frame.sample_rate;
      audio.channels = frame.ch_layout.nb_channels;
      audio.startSeconds = SecondsOf(frame.best_effort_timestamp, timeBase);
      first = false;
    }
    append(frame, audio.samples);
  });
  return audio;
}

}  // namespace

double DecodedAudio::DurationSeconds() const {
  // There is one sample per instant after mixing or picking, so the channel count plays no part:
  // 88200 samples at 44100 Hz last 2 s. The rate stays 0 when no frame was decoded.
  return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
}

size_t DecodedAudio::IndexAt(double seconds) const {
  const double index = std::round((seconds - startSeconds) * sampleRate);
  // Clamping happens before the cast because converting a negative double to size_t is undefined.
  // The upper limit is samples.size(), which works as an end bound but is not an element. With a
  // start of 0.5 s at 8000 Hz, 0.75 s gives index 2000.
  return static_cast<size_t>(std::clamp(index, 0.0, static_cast<double>(samples.size())));
}

DecodedAudio DecodeAudio(const std::filesystem::path& file, int streamIndex) {
  return DecodeAudioWith(file, streamIndex, AppendMono);
}

DecodedAudio DecodeAudioChannel(const std::filesystem::path& file, int streamIndex, int channel) {
  return DecodeAudioWith(file, streamIndex,
                         [channel](const AVFrame& frame, std::vector<float>& samples) {
                           AppendChannel(frame, channel, samples);
                         });
}

}  // namespace ombrel::testing
