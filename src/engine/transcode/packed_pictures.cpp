#include "engine/transcode/packed_pictures.h"

#include <algorithm>
#include <string_view>

namespace ombrel {
namespace {

constexpr const char* kUnpackingFilter = "mpeg4_unpack_bframes";

// AVI takes the packed pictures as they are, as its players expect them.
bool TakesPackedPictures(const AVOutputFormat& muxer) {
  return std::string_view(muxer.name) == "avi";
}

bool MayBePacked(TranscodeRun& run, const OutputStreamState& output) {
  if (output.needsEncoding || output.type != AVMEDIA_TYPE_VIDEO) return false;
  if (run.SourceOf(output).stream->codecpar->codec_id != AV_CODEC_ID_MPEG4) return false;
  return !TakesPackedPictures(*run.FileOf(output).context->oformat);
}

}  // namespace

void UnpackPackedPictures(TranscodeRun& run) {
  const AVBitStreamFilter* unpacking = lav::av_bsf_get_by_name(kUnpackingFilter);
  if (unpacking == nullptr) return;
  for (const OutputStreamState& output : run.outputStreams) {
    if (!MayBePacked(run, output)) continue;
    BitstreamFilterChain& chain = run.FileOf(output).streams[output.streamIndex].bitstreamFilters;
    // An output converted again keeps the filter it was given the first time.
    if (std::find(chain.begin(), chain.end(), unpacking) == chain.end()) {
      chain.insert(chain.begin(), unpacking);
    }
  }
}

}  // namespace ombrel
