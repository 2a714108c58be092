// Which values of the output format dialog a preset's conversions use: a
// preset that copies the pictures or leaves them out takes no picture
// values, one that copies the sound takes no sound values, and a lossless
// sound codec takes no sound bit rate. The dialog disables what is not used
// and says why in the tip, so that no choice is ignored unseen.
#pragma once

#include <string>

#include "presets/video_formats.h"

namespace ombrel {

// For each group of values: why the preset does not use it; empty when it
// does.
struct PresetControlUse {
  std::string pictures;      // frame size, video bit rate, frame rate
  std::string sound;         // sound bit rate, sample rate, channels
  std::string soundBitrate;  // the sound bit rate alone
};

PresetControlUse ControlUseOf(const TVideoFormats& preset);

}  // namespace ombrel
