#include "engine/transcode/audio_output.h"

#include "engine/support/ffmpeg_exception.h"

namespace ombrel {

void OutputAudio(TranscodeRun&, OutputStreamState&, const AVFrame&) {
  throw FFMpegException(
      "Audio re-encoding is not available in this version: convert the sound with -acodec copy");
}

void FlushAudioQueue(TranscodeRun&, OutputStreamState&) {}

}  // namespace ombrel
