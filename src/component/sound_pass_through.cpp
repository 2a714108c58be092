#include "component/sound_pass_through.h"

#include <string>

#include "binding/media_libraries.h"
#include "binding/text_helpers.h"
#include "component/first_sound_stream.h"
#include "component/task_option_applying.h"
#include "engine/custom_ffmpeg.h"
#include "engine/opening/input_file.h"

namespace ombrel {
namespace {

// The codec name of the file's first sound stream; empty without one.
std::string FirstSoundCodec(const AVFormatContext& source) {
  const AVStream* sound = FirstSoundStream(source);
  return sound != nullptr ? lav::avcodec_get_name(sound->codecpar->codec_id) : std::string();
}

// Compares whole items, so "ac3" in the list doesn't take in "eac3". Only the list is put in lower
// case; codec has to come that way.
bool Names(const std::string& list, const std::string& codec) {
  std::string rest = list;
  while (!rest.empty()) {
    std::string item;
    SplitHead(rest, ",", true, item);
    if (AsciiLowerCase(std::string(TrimBlanks(item))) == codec) return true;
  }
  return false;
}

}  // namespace

void ApplySoundPassThrough(TCustomFFmpeg& engine, const TOutputOptions& output) {
  // The user's own sound codec wins over the preset's pass-through.
  if (output.AudioPassThrough.empty() || output.DisableAudio || engine.InputFileCount() == 0 ||
      UserOptionsName(output, "acodec")) {
    return;
  }
  const std::string codec = FirstSoundCodec(*engine.Input(0).context);
  if (!codec.empty() && Names(output.AudioPassThrough, codec)) engine.SetOption("acodec", "copy");
}

}  // namespace ombrel
