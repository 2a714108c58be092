#include "engine/transcode/audio_output.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/encoder_output.h"
#include "engine/transcode/recording_end.h"
#include "engine/transcode/sound_buffer.h"
#include "engine/transcode/sound_mixdown.h"

namespace ombrel {
namespace {

constexpr double kSmallestCorrection = 50;  // samples the output may be off uncorrected
constexpr int kVolumeUnchanged = 256;

double SyncInputTime(const TranscodeRun& run, const OutputStreamState& output) {
  return static_cast<double>(run.inputStreams[output.syncSourceIndex].currentTime -
                             run.options.startTime) /
         AV_TIME_BASE;
}

// A frame buffer of the encoder's format holding at least samples samples.
void ReserveSamples(FramePtr& frame, const AVCodecContext& encoder, int samples) {
  ReserveSamples(frame, encoder.sample_fmt, encoder.sample_rate, encoder.ch_layout, samples);
}

// The resampler for frames like this one: made, or made again when the
// decoder's sound changed. None when the samples go to the encoder as they
// are.
SwrContext* ResamplerFor(TranscodeRun& run, OutputStreamState& output, const AVFrame& frame) {
  const AVCodecContext& encoder = *output.encoder;
  const bool needed = output.resampleNeeded || frame.format != encoder.sample_fmt ||
                      frame.sample_rate != encoder.sample_rate ||
                      frame.ch_layout.nb_channels != encoder.ch_layout.nb_channels ||
                      run.options.audioVolume != kVolumeUnchanged;
  if (!needed) return nullptr;
  output.resampleNeeded = true;
  if (output.resampler && output.resamplerInput.Describes(frame)) return output.resampler.get();
  output.resamplerInput.Take(frame);
  SwrContext* made = nullptr;
  const SoundFormat& input = output.resamplerInput;
  // A downmix adds channels together (centre and surrounds into left and
  // right at -3 dB): mixed in float, then limited where the sum would clip.
  // Once there, the mixdown stays for the stream, so that what its limiter
  // holds is never lost.
  if (encoder.ch_layout.nb_channels < input.layout.nb_channels && !output.mixdown) {
    output.mixdown = std::make_unique<SoundMixdown>(encoder);
  }
  const AVSampleFormat mixedFormat = output.mixdown ? kMixdownFormat : encoder.sample_fmt;
  // The library takes the layouts without const but only reads them.
  const bool set =
      lav::swr_alloc_set_opts2(&made, const_cast<AVChannelLayout*>(&encoder.ch_layout), mixedFormat,
                               encoder.sample_rate, const_cast<AVChannelLayout*>(&input.layout),
                               static_cast<AVSampleFormat>(input.sampleFormat), input.sampleRate, 0,
                               nullptr) >= 0;
  output.resampler.reset(made);
  if (set && output.mixdown) {
    // The fronts stay at unity, whatever the sum reaches, in float all the
    // way (the library would scale a mix down for integer samples).
    lav::av_opt_set(made, "internal_sample_fmt", "fltp", 0);
    lav::av_opt_set(made, "rematrix_maxval", "1000", 0);
  }
  if (!set || lav::swr_init(made) < 0) {
    output.resampler.reset();
    throw FFMpegException(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                 input.layout.nb_channels, input.sampleRate,
                                 encoder.ch_layout.nb_channels, encoder.sample_rate));
  }
  return made;
}

// Scales the samples by volume / 256 in their own format, clipping to its
// range.
void ApplyVolume(AVFrame& samples, int count, int volume) {
  const auto format = static_cast<AVSampleFormat>(samples.format);
  const bool planar = lav::av_sample_fmt_is_planar(format);
  const int channels = samples.ch_layout.nb_channels;
  const int planes = planar ? channels : 1;
  const int values = planar ? count : count * channels;
  const auto scaled = [volume](int64_t value, int64_t low, int64_t high) {
    return std::clamp((value * volume + 128) >> 8, low, high);
  };
  for (int plane = 0; plane < planes; ++plane) {
    uint8_t* data = samples.extended_data[plane];
    for (int i = 0; i < values; ++i) {
      switch (lav::av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
          data[i] = static_cast<uint8_t>(scaled(data[i] - 128, -128, 127) + 128);
          break;
        case AV_SAMPLE_FMT_S16: {
          auto* value = reinterpret_cast<int16_t*>(data) + i;
          *value = static_cast<int16_t>(scaled(*value, INT16_MIN, INT16_MAX));
          break;
        }
        case AV_SAMPLE_FMT_S32: {
          auto* value = reinterpret_cast<int32_t*>(data) + i;
          *value = static_cast<int32_t>(scaled(*value, INT32_MIN, INT32_MAX));
          break;
        }
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(data)[i] *= volume / 256.0f; break;
        case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(data)[i] *= volume / 256.0; break;
        default: return;  // 64-bit integers: left as they are
      }
    }
  }
}

// Queues samples for the encoder; those past the recording end are left out.
void Queue(const TranscodeRun& run, OutputStreamState& output, uint8_t* const* planes, int count) {
  const int64_t room = SamplesLeft(run, output, lav::av_audio_fifo_size(output.audioFifo.get()));
  count = static_cast<int>(std::min<int64_t>(count, room));
  if (count <= 0) return;
  if (lav::av_audio_fifo_write(output.audioFifo.get(),
                               reinterpret_cast<void**>(const_cast<uint8_t**>(planes)),
                               count) < count) {
    throw FFMpegException("av_fifo_realloc2() failed");
  }
}

// Puts up to a second of silence into the queue; the rest of a larger gap
// follows with the next blocks.
int64_t QueueSilence(const TranscodeRun& run, OutputStreamState& output, int64_t samples) {
  const AVCodecContext& encoder = *output.encoder;
  const int count = static_cast<int>(std::min<int64_t>(samples, encoder.sample_rate));
  if (!output.silence || output.silence->nb_samples < count) {
    ReserveSamples(output.silence, encoder, encoder.sample_rate);
    lav::av_samples_set_silence(output.silence->extended_data, 0, output.silence->nb_samples,
                                encoder.ch_layout.nb_channels, encoder.sample_fmt);
  }
  Queue(run, output, output.silence->extended_data, count);
  return count;
}

// Samples the output holds that the encoder has not had yet.
int64_t QueuedSamples(const OutputStreamState& output) {
  int64_t queued = lav::av_audio_fifo_size(output.audioFifo.get());
  if (output.resampler)
    queued += lav::swr_get_delay(output.resampler.get(), output.encoder->sample_rate);
  if (output.mixdown) queued += output.mixdown->HeldSamples();
  return queued;
}

// Keeps the output in step with its sync stream (option "async"): silence
// when it is behind, samples of the block left out when it is ahead, or a
// stretch of the resampler for a small drift. Returns the samples at the
// start of the block to leave out.
int Synchronise(TranscodeRun& run, OutputStreamState& output, const AVFrame& frame) {
  const OptionState& options = run.options;
  const AVCodecContext& encoder = *output.encoder;
  const double inputSamples = SyncInputTime(run, output) * encoder.sample_rate;
  const int64_t queued = QueuedSamples(output);
  if (options.audioSyncMethod == 0) {
    output.syncTicks = static_cast<int64_t>(std::nearbyint(inputSamples)) - queued;
    return 0;
  }
  const double delta =
      inputSamples - static_cast<double>(output.syncTicks) - static_cast<double>(queued);
  if (std::fabs(delta) <= kSmallestCorrection) return 0;
  InputStreamState& source = run.SourceOf(output);
  if (source.atStart ||
      std::fabs(delta) > encoder.sample_rate * double{options.audioDriftThreshold}) {
    if (delta < 0) {
      const double inputDelta = -delta * frame.sample_rate / encoder.sample_rate;
      const int dropped =
          static_cast<int>(std::min<double>(std::trunc(inputDelta), frame.nb_samples));
      if (options.verbosity > 2) {
        run.log.Info(Format("discarding %d audio samples", static_cast<int>(std::trunc(-delta))));
      }
      if (dropped < frame.nb_samples) source.atStart = false;
      return dropped;
    }
    const int64_t gap = static_cast<int64_t>(std::trunc(delta));
    if (QueueSilence(run, output, gap) >= gap) source.atStart = false;
    if (options.verbosity > 2) {
      run.log.Info(Format("adding %d audio samples of silence", static_cast<int>(gap)));
    }
    return 0;
  }
  if (options.audioSyncMethod > 1 && output.resampler) {
    const int compensation = static_cast<int>(
        std::clamp<double>(std::trunc(delta), -options.audioSyncMethod, options.audioSyncMethod));
    if (options.verbosity > 2) {
      run.log.Info(Format("compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                          compensation, encoder.sample_rate));
    }
    lav::swr_set_compensation(output.resampler.get(), compensation, encoder.sample_rate);
  }
  return 0;
}

// The frame's sample planes from sample first on.
std::vector<const uint8_t*> PlanesFrom(const AVFrame& frame, int first) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = lav::av_sample_fmt_is_planar(format);
  const int channels = frame.ch_layout.nb_channels;
  const int step = lav::av_get_bytes_per_sample(format) * (planar ? 1 : channels);
  std::vector<const uint8_t*> planes(planar ? channels : 1);
  for (size_t plane = 0; plane < planes.size(); ++plane) {
    planes[plane] = frame.extended_data[plane] + static_cast<ptrdiff_t>(first) * step;
  }
  return planes;
}

// Converts samples (none: what the resampler still holds) into the encoder's
// format and queues them.
void ResampleAndQueue(TranscodeRun& run, OutputStreamState& output, const uint8_t** input,
                      int count) {
  SwrContext* resampler = output.resampler.get();
  SoundMixdown* mixdown = output.mixdown.get();
  const int capacity = lav::swr_get_out_samples(resampler, count);
  // At the end a mixdown still lets out what its limiter holds.
  if (capacity < 0 || (capacity == 0 && (mixdown == nullptr || input != nullptr))) return;
  uint8_t** target = nullptr;
  if (mixdown != nullptr) {
    target = mixdown->Reserve(capacity);
  } else {
    ReserveSamples(output.convertedAudio, *output.encoder, capacity);
    target = output.convertedAudio->extended_data;
  }
  int converted = lav::swr_convert(resampler, target, capacity, input, count);
  if (converted < 0) {
    if (run.options.exitOnError) throw FFMpegException("av_audio_convert() failed");
    run.log.Write(0, "av_audio_convert() failed");
    return;
  }
  if (mixdown != nullptr)
    converted = mixdown->Finish(converted, input == nullptr, output.convertedAudio);
  if (run.options.audioVolume != kVolumeUnchanged) {
    ApplyVolume(*output.convertedAudio, converted, run.options.audioVolume);
  }
  Queue(run, output, output.convertedAudio->extended_data, converted);
}

// Encodes count samples from the queue, padded with silence to padTo.
void EncodeFromQueue(TranscodeRun& run, OutputStreamState& output, int count, int padTo) {
  const AVCodecContext& encoder = *output.encoder;
  ReserveSamples(output.encoderFrame, encoder, padTo);
  AVFrame& frame = *output.encoderFrame;
  frame.nb_samples = padTo;
  lav::av_audio_fifo_read(output.audioFifo.get(), reinterpret_cast<void**>(frame.extended_data),
                          count);
  if (padTo > count) {
    lav::av_samples_set_silence(frame.extended_data, count, padTo - count,
                                encoder.ch_layout.nb_channels, encoder.sample_fmt);
  }
  // The position the timing gives, never before the end of the last frame.
  int64_t pts = output.syncTicks;
  if (output.nextAudioPts != kNoTime) pts = std::max(pts, output.nextAudioPts);
  frame.pts = pts;
  output.nextAudioPts = pts + padTo;
  EncodeAndWrite(run, output, &frame);
  output.syncTicks += count;
}

// Encodes what the queue holds in frames of the encoder's size; at the end
// of the input also the rest, as a short frame where the encoder takes one,
// else padded with silence.
void EncodeQueued(TranscodeRun& run, OutputStreamState& output, bool endOfInput) {
  const AVCodecContext& encoder = *output.encoder;
  const int capabilities = encoder.codec->capabilities;
  const bool anySize =
      encoder.frame_size <= 1 || (capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  for (;;) {
    const int queued = lav::av_audio_fifo_size(output.audioFifo.get());
    if (queued <= 0) return;
    if (anySize) {
      EncodeFromQueue(run, output, queued, queued);
      continue;
    }
    if (queued >= encoder.frame_size) {
      EncodeFromQueue(run, output, encoder.frame_size, encoder.frame_size);
      continue;
    }
    if (!endOfInput) return;
    const bool shortFrame = (capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    EncodeFromQueue(run, output, queued, shortFrame ? queued : encoder.frame_size);
  }
}

}  // namespace

void OutputAudio(TranscodeRun& run, OutputStreamState& output, const AVFrame& frame) {
  SwrContext* resampler = ResamplerFor(run, output, frame);
  const int dropped = Synchronise(run, output, frame);
  const int count = frame.nb_samples - dropped;
  if (count <= 0) return;
  // Only a block that starts with samples left out needs plane pointers of
  // its own.
  std::vector<const uint8_t*> shifted;
  if (dropped > 0) shifted = PlanesFrom(frame, dropped);
  const uint8_t** planes =
      dropped > 0 ? shifted.data() : const_cast<const uint8_t**>(frame.extended_data);
  if (resampler != nullptr) {
    ResampleAndQueue(run, output, planes, count);
  } else {
    Queue(run, output, const_cast<uint8_t* const*>(planes), count);
  }
  EncodeQueued(run, output, false);
}

void FlushAudioQueue(TranscodeRun& run, OutputStreamState& output) {
  if (output.resampler) ResampleAndQueue(run, output, nullptr, 0);
  EncodeQueued(run, output, true);
}

}  // namespace ombrel
