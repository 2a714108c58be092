// Options that add one more stream to the most recently opened output.
#include "engine/custom_ffmpeg.h"

namespace ombrel {
namespace {

void RequireOutput(int outputCount) {
  if (outputCount == 0) throw FFMpegException("At least one output file must be specified");
}

}  // namespace

void TCustomFFmpeg::AddVideoStreamToLastOutput() { RequireOutput(OutputFileCount()); }
void TCustomFFmpeg::AddAudioStreamToLastOutput() { RequireOutput(OutputFileCount()); }
void TCustomFFmpeg::AddSubtitleStreamToLastOutput() { RequireOutput(OutputFileCount()); }

}  // namespace ombrel
