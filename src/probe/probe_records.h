// What the probe reports about a file and its streams. Plain data: every
// field has the value it holds when nothing is known.
#pragma once

#include <cstdint>

#include "probe/fixed_text.h"

namespace ombrel {

inline constexpr std::size_t kTagTextSize = 512;
inline constexpr std::size_t kGenreTextSize = 32;
inline constexpr std::size_t kLanguageTextSize = 4;
inline constexpr std::size_t kCodecNameSize = 32;

struct ProbeFileInfo {
  int64_t StartTime = -1;  // microseconds
  int64_t Duration = -1;   // microseconds
  int BitRate = -1;        // bits per second
  int64_t Timestamp = -1;  // creation time, seconds since 1970
  FixedText<kTagTextSize> Title{};
  FixedText<kTagTextSize> Author{};
  FixedText<kTagTextSize> Copyright{};
  FixedText<kTagTextSize> Comment{};
  FixedText<kTagTextSize> Album{};
  int Year = -1;
  int Track = -1;
  FixedText<kGenreTextSize> Genre{};

  bool operator==(const ProbeFileInfo&) const = default;
};

// The part audio and video streams share.
struct ProbeStreamInfo {
  FixedText<kLanguageTextSize> Language{};
  FixedText<kCodecNameSize> CodecName{};
  int64_t StartTime = -1;    // in the stream's time base
  int64_t StartTimeUs = -1;  // microseconds
  int64_t Duration = -1;     // in the stream's time base
  int64_t DurationUs = -1;   // microseconds
  int BitRate = -1;          // bits per second

  bool operator==(const ProbeStreamInfo&) const = default;
};

struct ProbeAudioInfo : ProbeStreamInfo {
  int Channels = -1;
  int SampleRate = -1;    // Hz
  int SampleFormat = -1;  // the libraries' AVSampleFormat

  bool operator==(const ProbeAudioInfo&) const = default;
};

struct ProbeVideoInfo : ProbeStreamInfo {
  int Height = -1;
  int Width = -1;
  float DisplayAspect = -1.0f;  // width / height as shown
  int PixelFormat = -1;         // the libraries' AVPixelFormat
  int FrameRateNum = -1;        // the stream's base frame rate
  int FrameRateDen = -1;

  bool operator==(const ProbeVideoInfo&) const = default;
};

}  // namespace ombrel
