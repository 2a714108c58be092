/*
 * Turns a preset's format names into the reasons its values go unused. Pictures are judged by the
 * coding options built from VideoFormat and FileType, sound mainly by the preset's own
 * AudioFormat.
 */
#include "presets/dialogs/preset_control_use.h"

#include "binding/text_helpers.h"
#include "presets/task_option_builder.h"

namespace ombrel {
namespace {

// Only the stored text is trimmed and lowered, so " FLAC " matches "flac"; key itself must be
// given in lower case.
bool IsKey(const std::string& stored, const char* key) {
  return AsciiLowerCase(std::string(TrimBlanks(stored))) == key;
}

// Lossless sound keeps every sample: its size follows from the rate and
// the channels, never from a bit rate.
bool LosslessSound(const TVideoFormats& preset, const TOutputOptions& coding) {
  return IsKey(preset.AudioFormat, "flac") || IsKey(preset.AudioFormat, "lpcm") ||
         coding.AudioCodec == "flac";
}

}  // namespace

PresetControlUse ControlUseOf(const TVideoFormats& preset) {
  const TOutputOptions coding = CodingOptionsOf(preset.VideoFormat, preset.FileType);
  PresetControlUse use;
  if (coding.DisableVideo) {
    use.pictures = "This preset makes a file of sound alone: it has no pictures to set.";
  } else if (coding.VideoCodec == "copy") {
    use.pictures =
        "This preset copies the pictures as they are: their size, bit rate and frame rate stay "
        "the source's.";
  }
  // A copied sound leaves soundBitrate empty, since the reason in sound already covers the bit
  // rate: a caller must look at both.
  if (IsKey(preset.AudioFormat, "copy")) {
    use.sound =
        "This preset copies the sound as it is: its bit rate, sample rate and channels stay the "
        "source's.";
  } else if (LosslessSound(preset, coding)) {
    use.soundBitrate = "This preset keeps the sound lossless: it has no bit rate to choose.";
  }
  return use;
}

}  // namespace ombrel
