// What the probe reports about each track of a file: the sound, subtitle
// and picture tracks a user picks from, with their tags. Plain data: every
// field has the value it holds when the file does not say.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel {

enum class ProbeTrackKind {
  kVideo,
  kAudio,
  kSubtitle,
  kCoverPicture,  // a picture attached to the file, shown as a video stream
  kAttachment,    // a file carried along (a font)
  kData,          // anything else: timed data, an unknown kind
};

enum class ProbeSubtitleForm {
  kUnknown,  // not a subtitle track, or a codec the libraries do not describe
  kText,     // SubRip, ASS, mov_text, WebVTT ...
  kPicture,  // DVD, Blu-ray PGS, DVB ...
};

struct ProbeTrack {
  int index = -1;  // position of the stream in the file
  ProbeTrackKind kind = ProbeTrackKind::kData;
  std::string codec;     // the libraries' codec name, e.g. "h264", "ac3", "subrip"
  std::string language;  // the language tag as the file holds it; empty: none
  std::string title;     // the track's name; empty: none
  bool isDefault = false;
  bool forced = false;

  // Pictures: size and frame rate; -1: unknown.
  int width = -1;
  int height = -1;
  int frameRateNum = -1;
  int frameRateDen = -1;

  // Sound: channels, their layout ("5.1(side)", "stereo"; empty: not
  // described), sample rate in Hz.
  int channels = -1;
  std::string channelLayout;
  int sampleRate = -1;

  // Subtitles: text or pictures, and the number of cues where the container
  // says (the stream's frame count, Matroska's statistics tags); -1: unknown.
  ProbeSubtitleForm subtitleForm = ProbeSubtitleForm::kUnknown;
  int64_t cueCount = -1;

  bool operator==(const ProbeTrack&) const = default;
};

}  // namespace ombrel
