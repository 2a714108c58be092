/*
 * Copies what a container reports about itself and its streams into plain values that outlive the
 * opened file. SummariseMedia opens the input, takes the facts about the whole file and hands each
 * stream to SummariseStream. The queries by type then work on the stored list alone, without going
 * back to the file.
 */
#include "support/media_summary.h"

#include <algorithm>

#include "support/media_input.h"

namespace ombrel::testing {
namespace {

// AV_NOPTS_VALUE marks an unknown time; converted like a number it would come out as a huge
// negative one. Returning nothing also keeps "unknown" apart from a real 0.
std::optional<double> SecondsOrNothing(int64_t timestamp, AVRational timeBase) {
  if (timestamp == AV_NOPTS_VALUE) return std::nullopt;
  return SecondsOf(timestamp, timeBase);
}

std::string Language(const AVStream& stream) {
  const AVDictionaryEntry* entry = lav::av_dict_get(stream.metadata, "language", nullptr, 0);
  return entry != nullptr ? entry->value : "";
}

// An average rate with a zero in either part counts as unknown, and r_frame_rate stands in for it.
// A rate of 30000/1001 gives about 29.97; a zero denominator in the fallback gives 0 instead of a
// division by zero.
double FrameRate(const AVStream& stream) {
  const AVRational rate = stream.avg_frame_rate.den != 0 && stream.avg_frame_rate.num != 0
                              ? stream.avg_frame_rate
                              : stream.r_frame_rate;
  return rate.den != 0 ? static_cast<double>(rate.num) / rate.den : 0.0;
}

StreamSummary SummariseStream(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  StreamSummary summary;
  summary.index = stream.index;
  summary.type = parameters.codec_type;
  summary.codecName = lav::avcodec_get_name(parameters.codec_id);
  summary.language = Language(stream);
  summary.width = parameters.width;
  summary.height = parameters.height;
  // Some demuxers leave the stream's ratio to the codec parameters.
  summary.sampleAspectRatio = stream.sample_aspect_ratio.num != 0 ? stream.sample_aspect_ratio
                                                                  : parameters.sample_aspect_ratio;
  // Other types keep the default of 0, even where the container gives them a rate.
  if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) summary.frameRate = FrameRate(stream);
  summary.sampleRate = parameters.sample_rate;
  summary.channels = parameters.ch_layout.nb_channels;
  // Stream times count in the stream's own time base, not in the one used for the whole file.
  summary.startSeconds = SecondsOrNothing(stream.start_time, stream.time_base);
  summary.durationSeconds = SecondsOrNothing(stream.duration, stream.time_base);
  return summary;
}

}  // namespace

std::vector<StreamSummary> MediaSummary::StreamsOfType(AVMediaType type) const {
  std::vector<StreamSummary> found;
  std::copy_if(streams.begin(), streams.end(), std::back_inserter(found),
               [type](const StreamSummary& stream) { return stream.type == type; });
  return found;
}

int MediaSummary::CountOfType(AVMediaType type) const {
  return static_cast<int>(std::count_if(
      streams.begin(), streams.end(), [type](const auto& stream) { return stream.type == type; }));
}

MediaSummary SummariseMedia(const std::filesystem::path& file) {
  const InputContextPtr input = OpenMedia(file);
  MediaSummary summary;
  summary.formatName = input->iformat->name;
  // Times of the whole file are in microseconds: a duration of 2500000 becomes 2.5 seconds.
  summary.startSeconds = SecondsOrNothing(input->start_time, AV_TIME_BASE_Q);
  summary.durationSeconds = SecondsOrNothing(input->duration, AV_TIME_BASE_Q);
  for (unsigned index = 0; index < input->nb_streams; ++index)
    summary.streams.push_back(SummariseStream(*input->streams[index]));
  return summary;
}

}  // namespace ombrel::testing
