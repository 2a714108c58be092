#include "engine/transcode/woven_fields.h"

#include <cstdlib>
#include <cstring>

#include "binding/media_libraries.h"
#include "binding/text_format.h"

namespace ombrel {
namespace {

// Every fourth row is measured: enough for a picture's combs, at a quarter
// of the cost.
constexpr int kRowStep = 4;
// A picture is woven when its rows differ from the other field's rows
// around them this many times as much as from their own field's rows two
// above and below, by at least kLeastCombLevel on average.
constexpr double kCombRatio = 3.0;
constexpr double kLeastCombLevel = 6.0;

struct CombSums {
  double otherField = 0;  // |Y(y) - (Y(y-1) + Y(y+1)) / 2|
  double sameField = 0;   // |Y(y) - (Y(y-2) + Y(y+2)) / 2|
  int64_t samples = 0;
};

// Reads a picture the decoder has handed over whole. Left out of the thread
// sanitizer's checks: its first look at a picture another thread wrote
// takes it a second, far longer than the conversion of the picture.
template <typename Sample>
__attribute__((no_sanitize("thread"))) CombSums SumCombs(const AVFrame& picture) {
  CombSums sums;
  const auto row = [&picture](int y) {
    return reinterpret_cast<const Sample*>(picture.data[0] +
                                           static_cast<ptrdiff_t>(y) * picture.linesize[0]);
  };
  for (int y = 2; y + 2 < picture.height; y += kRowStep) {
    const Sample* above2 = row(y - 2);
    const Sample* above = row(y - 1);
    const Sample* here = row(y);
    const Sample* below = row(y + 1);
    const Sample* below2 = row(y + 2);
    for (int x = 0; x < picture.width; ++x) {
      const int twice = 2 * static_cast<int>(here[x]);
      sums.otherField += std::abs(twice - above[x] - below[x]);
      sums.sameField += std::abs(twice - above2[x] - below2[x]);
    }
    sums.samples += picture.width;
  }
  return sums;
}

// Whether the picture's luma shows woven fields; false for the formats it
// cannot read (not planar YUV, or packed).
bool ShowsWovenFields(const AVFrame& picture) {
  const AVPixFmtDescriptor* format =
      lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  if (format == nullptr ||
      (format->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL |
                        AV_PIX_FMT_FLAG_BITSTREAM)) ||
      format->comp[0].step != (format->comp[0].depth > 8 ? 2 : 1) || picture.height < 8) {
    return false;
  }
  const CombSums sums =
      format->comp[0].depth > 8 ? SumCombs<uint16_t>(picture) : SumCombs<uint8_t>(picture);
  if (sums.samples == 0) return false;
  const double scale = format->comp[0].depth > 8 ? 1 << (format->comp[0].depth - 8) : 1;
  // Sums of twice the difference, in the sample's own levels.
  const double otherField = sums.otherField / 2 / sums.samples / scale;
  const double sameField = sums.sameField / 2 / sums.samples / scale;
  return otherField >= kLeastCombLevel && otherField > kCombRatio * sameField;
}

}  // namespace

bool OutputsTakeWholePictures(const TranscodeRun& run) {
  const AVCodecContext* holder = run.holders.codecs[AVMEDIA_TYPE_VIDEO].get();
  return holder == nullptr ||
         (holder->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) == 0;
}

void LookForWovenFields(TranscodeRun& run, InputStreamState& input, const AVFrame& picture) {
  if (input.deinterlaced || input.picturesLookedAtForFields >= kPicturesLookedAtForFields) return;
  ++input.picturesLookedAtForFields;
  if (picture.interlaced_frame || !OutputsTakeWholePictures(run) || !ShowsWovenFields(picture)) {
    return;
  }
  run.log.Info(
      Format("Input stream #%d:%d shows woven fields in picture %d: its pictures are "
             "deinterlaced",
             input.fileIndex, input.stream->index, input.picturesLookedAtForFields));
  input.pictureFilters.insert(input.pictureFilters.begin(), PictureFilter::Deinterlacing());
  input.deinterlaced = true;
}

}  // namespace ombrel
