#include "engine/filters/video_filters.h"

#include "engine/support/ffmpeg_exception.h"

namespace ombrel {

void ConfigureVideoFilters(TranscodeRun&, OutputStreamState&) {
  // The filter graph is built by the filter chain, which this version does
  // not have yet; a conversion asking for it fails instead of ignoring it.
  throw FFMpegException("Error opening filters: video filters are not available in this version");
}

}  // namespace ombrel
