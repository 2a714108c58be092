// Decoding a video stream into facts about each picture, for the test
// pictures (colour bars, a white marker moving right, one all-white flash).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace ombrel::testing {

struct VideoFrameFacts {
  double seconds = 0.0;  // presentation time
  // The presentation time stored with the picture's own packet; none when
  // the packet has none. Unlike seconds, which the decoder takes from the
  // decoding times when these do not increase, it shows pictures stored
  // with times out of order.
  std::optional<double> storedSeconds;
  double meanLuma = 0.0;  // 0-255, as decoded
  bool isFlash = false;   // nearly every pixel is full white
  // Horizontal centre of the white marker in pixels from the left edge
  // (pixel i covers i to i + 1); none in a flash or when no marker shows.
  std::optional<double> markerCentreX;
};

struct DecodedVideo {
  int width = 0;
  int height = 0;
  std::vector<VideoFrameFacts> frames;  // in presentation order

  int FrameCount() const { return static_cast<int>(frames.size()); }
  // The first flash frame's number and time.
  std::optional<int> FlashFrame() const;
  std::optional<double> FlashSeconds() const;
};

// Decodes a video stream (streamIndex < 0: the file's best one); throws
// MediaError when the file cannot be read.
DecodedVideo DecodeVideo(const std::filesystem::path& file, int streamIndex = -1);

// The bit rate of the file's best video stream in kbit/s: its packets'
// bytes over the time to the end of its last picture; throws MediaError.
double VideoBitRateKbps(const std::filesystem::path& file);

}  // namespace ombrel::testing
