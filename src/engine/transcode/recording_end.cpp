#include "engine/transcode/recording_end.h"

#include <algorithm>
#include <limits>

namespace ombrel {
namespace {

constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max() / 4;

// The first unit of a clock of rate units per second (µs as rate.den /
// rate.num seconds each) at or after the recording end.
int64_t FirstUnitAtEnd(const TranscodeRun& run, int64_t num, int64_t den, AVRounding rounding) {
  return lav::av_rescale_rnd(run.options.recordingTime, num, den * AV_TIME_BASE, rounding);
}

// Samples queued for the sound's encoder.
int64_t QueuedFor(const OutputStreamState& output) {
  return output.audioFifo ? lav::av_audio_fifo_size(output.audioFifo.get()) : 0;
}

}  // namespace

bool HasRecordingTime(const TranscodeRun& run) {
  return run.options.recordingTime != std::numeric_limits<int64_t>::max();
}

int64_t PictureSlotsLeft(const TranscodeRun& run, const OutputStreamState& output) {
  if (!HasRecordingTime(run)) return kUnlimited;
  // Slot k starts at k time bases: every slot that starts before the end.
  const AVRational base = output.encoder->time_base;
  const int64_t slots = FirstUnitAtEnd(run, base.den, base.num, AV_ROUND_UP);
  return std::max<int64_t>(slots - output.syncTicks, 0);
}

int64_t SamplesLeft(const TranscodeRun& run, const OutputStreamState& output, int64_t queued) {
  if (!HasRecordingTime(run)) return kUnlimited;
  const int64_t samples = FirstUnitAtEnd(run, output.encoder->sample_rate, 1, AV_ROUND_NEAR_INF);
  return std::max<int64_t>(samples - output.syncTicks - queued, 0);
}

bool PastRecordingEnd(const TranscodeRun& run, int64_t outputTime) {
  return HasRecordingTime(run) && outputTime >= run.options.recordingTime;
}

bool EncodedUpToRecordingEnd(const TranscodeRun& run, const OutputStreamState& output) {
  if (!HasRecordingTime(run) || !output.needsEncoding) return false;
  switch (output.type) {
    case AVMEDIA_TYPE_VIDEO: return PictureSlotsLeft(run, output) == 0;
    case AVMEDIA_TYPE_AUDIO: return SamplesLeft(run, output, QueuedFor(output)) == 0;
    default: return false;
  }
}

}  // namespace ombrel
