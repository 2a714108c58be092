// Options that add one more stream to the most recently opened output.
#include "engine/custom_ffmpeg.h"

namespace ombrel {
namespace {

void RequireOutput(int outputCount) {
  if (outputCount == 0) throw FFMpegException("At least one output file must be specified");
}

}  // namespace

void TCustomFFmpeg::AddVideoStreamToLastOutput() {
  RequireOutput(OutputFileCount());
  new_video_stream(outputFiles_.back());
}

void TCustomFFmpeg::AddAudioStreamToLastOutput() {
  RequireOutput(OutputFileCount());
  new_audio_stream(outputFiles_.back());
}

void TCustomFFmpeg::AddSubtitleStreamToLastOutput() {
  RequireOutput(OutputFileCount());
  new_subtitle_stream(outputFiles_.back());
}

}  // namespace ombrel
