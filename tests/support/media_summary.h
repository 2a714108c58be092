// What a media file holds, as its container reports it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

namespace ombrel::testing {

struct StreamSummary {
  int index = 0;
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  std::string codecName;  // the codec's short name: "h264", "aac", "subrip"
  std::string language;   // the "language" tag, empty when there is none
  // Pictures.
  int width = 0;
  int height = 0;
  AVRational sampleAspectRatio{0, 1};  // 0:1 when unknown
  double frameRate = 0.0;              // average frame rate, 0 when unknown
  // Sound.
  int sampleRate = 0;
  int channels = 0;
  std::optional<double> startSeconds;
  std::optional<double> durationSeconds;
};

struct MediaSummary {
  std::string formatName;  // the demuxer's name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  std::optional<double> startSeconds;
  std::optional<double> durationSeconds;
  std::vector<StreamSummary> streams;

  // The streams of one type, in file order.
  std::vector<StreamSummary> StreamsOfType(AVMediaType type) const;
  int CountOfType(AVMediaType type) const;
};

// Opens and summarises a file; throws MediaError when it cannot be opened.
MediaSummary SummariseMedia(const std::filesystem::path& file);

}  // namespace ombrel::testing
