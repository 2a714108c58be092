// The preset the user converts to: its definition and the values last
// confirmed for it, as the settings file holds them.
#pragma once

#include <string>

namespace ombrel {

struct TVideoFormats {
  std::string VideoFormat;    // video codec key
  std::string AudioFormat;    // audio codec key
  std::string FrameSize;      // an entry of the frame-size list ("320 x 240")
  std::string VideoBitrate;   // an entry of the video bit-rate list
  std::string Framerate;      // an entry of the frame-rate list
  std::string AudioBitrate;   // an entry of the audio bit-rate list
  std::string SampleBitrate;  // an entry of the sample-rate list
  int Channels = 1;           // index into the channel list (0 mono, 1 stereo)
  std::string IsPSP;
  int Edit = 1;  // 0: the preset fixes frame size, frame rate and the sound values
  std::string FileType;
  // The H.264 level the preset's players take ("4.1"); empty: the encoder
  // chooses.
  std::string Level;
  // Megabytes the output must stay under ("10"); empty: none.
  std::string TargetSize;
  // The largest frame ("1920x1080", either way round): a larger source is
  // made smaller to fit, keeping its shape; empty: any.
  std::string MaxFrameSize;
  // The highest frame rate the players take ("30"): with "Same as source
  // file" a faster source is brought down to it, a slower one keeps its
  // rate; empty: any.
  std::string MaxFramerate;
  // Codecs of the source's sound that are kept as they are ("ac3,eac3"):
  // the players pass them on to a receiver; empty: none.
  std::string PassThrough;

  bool operator==(const TVideoFormats&) const = default;
};

}  // namespace ombrel
