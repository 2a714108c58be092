#include "engine/transcode/video_output.h"

#include "engine/support/ffmpeg_exception.h"

namespace ombrel {

void PreprocessVideoFrame(TranscodeRun&, InputStreamState&, AVFrame&) {}

int64_t OutputVideo(TranscodeRun&, OutputStreamState&, const AVFrame&) {
  throw FFMpegException(
      "Video re-encoding is not available in this version: convert the pictures with -vcodec "
      "copy");
}

}  // namespace ombrel
