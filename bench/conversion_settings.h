// What one measured conversion makes of the clip: the same settings for the
// engine and for the bare transcoder.
#pragma once

#include <filesystem>
#include <string>

namespace ombrel::bench {

struct ConversionSettings {
  std::filesystem::path input;
  std::filesystem::path output;
  std::string videoEncoder = "mpeg4";   // or "libx264"
  std::string x264Preset = "veryfast";  // libx264 only
  int width = 640;
  int height = 360;
  int videoBitRate = 1'000'000;
  std::string audioEncoder = "aac";
  int audioBitRate = 128'000;
  int sampleRate = 44'100;
  int channels = 2;
  int threads = 1;  // codec threads of the decoders and encoders

  bool UsesX264() const { return videoEncoder == "libx264"; }
};

}  // namespace ombrel::bench
