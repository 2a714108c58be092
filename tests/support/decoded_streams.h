// Decoding every picture and sound stream of a file in one pass, into what
// each stream turned out to hold: its frames, its time span, its shape and
// the errors met on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

namespace ombrel::testing {

struct DecodedStreamFacts {
  int index = 0;  // in the file
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  std::string codecName;  // the codec's short name: "h264", "aac"
  int frameCount = 0;     // frames the decoder gave out
  // Presentation time of the first frame given out, and the end of the last
  // one: its time plus its duration (for sound, its samples at the sample
  // rate). None when no frame had a time.
  std::optional<double> firstSeconds;
  std::optional<double> endSeconds;
  // The frames' durations added up (for sound, every sample at the sample
  // rate): the content, whatever its timestamps say.
  double decodedSeconds = 0.0;
  // Pictures, as decoded (the first frame's).
  int width = 0;
  int height = 0;
  // The container's ratio when it states one, else the coded one; 1:1 when
  // neither does.
  AVRational sampleAspectRatio{1, 1};
  double displayAspectRatio = 0.0;  // width * sample aspect ratio / height
  // Sound.
  int channels = 0;
  int sampleRate = 0;
  // Packets the decoder refused and frames it failed to give, other than
  // "again" and "end of stream".
  int decodingErrors = 0;

  // endSeconds - firstSeconds; 0 without times.
  double SpanSeconds() const;
};

struct DecodedStreams {
  std::vector<DecodedStreamFacts> streams;  // in file order

  // The first stream of type; none when the file holds no such stream.
  const DecodedStreamFacts* FirstOfType(AVMediaType type) const;
  int TotalDecodingErrors() const;
};

// Decodes every video and audio stream of the file; a cover picture
// (attached_pic) is no video stream and is left out. Throws MediaError when
// the file cannot be opened or read, or a decoder cannot be opened.
DecodedStreams DecodeEveryStream(const std::filesystem::path& file);

}  // namespace ombrel::testing
