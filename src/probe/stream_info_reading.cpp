/*
 * Both readers start from a default record, let ReadSharedInfo fill the part common to audio and
 * video, then copy their own numbers from the codec parameters. The lav functions are called
 * without a check, so the libraries must be bound first.
 */
#include "probe/stream_info_reading.h"

#include "binding/media_libraries.h"
#include "binding/saturating_int.h"
#include "probe/metadata_values.h"

namespace ombrel {
namespace {

constexpr AVRational kMicrosecondBase{1, AV_TIME_BASE};

// A time in the stream's base as microseconds; -1 when the stream does not
// know it.
int64_t MicrosecondsOf(int64_t streamTime, AVRational timeBase) {
  // The marker for an unknown time is a huge negative number, so it must not reach the rescaling.
  if (streamTime == AV_NOPTS_VALUE) return -1;
  // For example, 180000 ticks of 1/90000 second become 2000000 microseconds.
  return lav::av_rescale_q(streamTime, timeBase, kMicrosecondBase);
}

void ReadSharedInfo(const AVStream& stream, ProbeStreamInfo& info) {
  const AVCodecParameters& parameters = *stream.codecpar;
  StoreFixedText(info.Language, MetadataText(stream.metadata, "language"));
  StoreFixedText(info.CodecName, lav::avcodec_get_name(parameters.codec_id));
  info.StartTime = stream.start_time;
  info.StartTimeUs = MicrosecondsOf(stream.start_time, stream.time_base);
  info.Duration = stream.duration;
  info.DurationUs = MicrosecondsOf(stream.duration, stream.time_base);
  // A rate of 3000000000 is stored as 2147483647 instead of wrapping to a negative number.
  info.BitRate = SaturatingInt(parameters.bit_rate);
}

// The container's sample aspect when it has one, else the codec's.
AVRational SampleAspectOf(const AVStream& stream) {
  // A numerator of 0 is the libraries' way to say the aspect is unknown.
  return stream.sample_aspect_ratio.num != 0 ? stream.sample_aspect_ratio
                                             : stream.codecpar->sample_aspect_ratio;
}

}  // namespace

ProbeAudioInfo ReadAudioInfo(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  ProbeAudioInfo info;
  ReadSharedInfo(stream, info);
  info.Channels = parameters.ch_layout.nb_channels;
  info.SampleRate = parameters.sample_rate;
  info.SampleFormat = parameters.format;
  return info;
}

ProbeVideoInfo ReadVideoInfo(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  ProbeVideoInfo info;
  ReadSharedInfo(stream, info);
  info.Height = parameters.height;
  info.Width = parameters.width;
  info.DisplayAspect = DisplayAspectOf(SampleAspectOf(stream), parameters.width, parameters.height);
  info.PixelFormat = parameters.format;
  info.FrameRateNum = stream.r_frame_rate.num;
  info.FrameRateDen = stream.r_frame_rate.den;
  return info;
}

float DisplayAspectOf(AVRational sampleAspect, int width, int height) {
  if (width <= 0 || height <= 0) return -1.0f;
  const bool knownSampleAspect = sampleAspect.num > 0 && sampleAspect.den > 0;
  // Samples of 16/15 in a 720x576 picture give 768 / 576, about 1.333; with an unknown aspect the
  // same size gives 1.25.
  const double samplesWide =
      knownSampleAspect ? static_cast<double>(sampleAspect.num) / sampleAspect.den : 1.0;
  return static_cast<float>(samplesWide * width / height);
}

}  // namespace ombrel
