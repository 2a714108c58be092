// What one measured conversion makes of the clip: the same settings for the
// engine and for the bare transcoder.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::bench {

using EncoderOptions = std::vector<std::pair<std::string, std::string>>;

struct ConversionSettings {
  std::filesystem::path input;
  std::filesystem::path output;
  std::string videoEncoder = "mpeg4";  // or "libx264", "libx265", "libsvtav1", "libaom-av1"
  int width = 640;
  int height = 360;
  int videoBitRate = 1'000'000;   // unless constant quality is asked for
  int constantQuality = -1;       // the encoder's "crf"; -1: the bit rate
  std::string videoTag;           // four letters; empty: the container's
  EncoderOptions encoderOptions;  // the video encoder's own (speed, log), by name
  std::string audioEncoder = "aac";
  int audioBitRate = 128'000;
  int sampleRate = 44'100;
  int channels = 2;
  int threads = 1;  // codec threads of the decoders and encoders

  bool HasConstantQuality() const { return constantQuality >= 0; }
};

}  // namespace ombrel::bench
