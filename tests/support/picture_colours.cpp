/*
 * Gathers what a video stream says about its colours, and measures what its pictures hold. The
 * tags come straight from the container's stream parameters and side data; the rest comes from
 * pictures decoded through StreamDecoder, whose callback fills an optional from the first picture
 * and returns at once for later ones. RgbOf touches no file: it turns one Y, U, V triple, such as
 * the means FirstPictureArea gives, into RGB.
 */
#include "support/picture_colours.h"

#include <cstring>
#include <string>

#include "binding/media_libraries.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

// The bytes are copied out, so the result does not depend on the stream's lifetime. Side data
// shorter than the struct counts as absent.
template <typename Metadata>
std::optional<Metadata> SideData(const AVStream& stream, AVPacketSideDataType type) {
  size_t size = 0;
  const uint8_t* data = lav::av_stream_get_side_data(&stream, type, &size);
  if (data == nullptr || size < sizeof(Metadata)) return std::nullopt;
  Metadata metadata;
  std::memcpy(&metadata, data, sizeof metadata);
  return metadata;
}

// The matrix's red and blue weights.
struct LumaWeights {
  double red;
  double blue;
};

// Green's weight is what remains of 1: for the default, 1 - 0.299 - 0.114 = 0.587.
LumaWeights WeightsOf(AVColorSpace matrix) {
  switch (matrix) {
    case AVCOL_SPC_BT709: return {0.2126, 0.0722};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return {0.2627, 0.0593};
    default: return {0.299, 0.114};
  }
}

// A sample of the plane at (x, y), scaled to 8 bits.
double SampleAt(const AVFrame& frame, int plane, int x, int y, int depth) {
  // Rows lie linesize bytes apart, which may be more than the picture's width.
  const uint8_t* row = frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane];
  if (depth <= 8) return row[x];
  uint16_t wide = 0;
  std::memcpy(&wide, row + static_cast<ptrdiff_t>(x) * 2, sizeof wide);
  // At 10 bits the divisor is 1 << 2 = 4, so 512 becomes 128.0; fractions are kept.
  return wide / static_cast<double>(1 << (depth - 8));
}

}  // namespace

ColourTags ReadColourTags(const std::filesystem::path& file) {
  InputContextPtr input = OpenMedia(file);
  const int index = lav::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) throw MediaError("no video stream in " + file.string());
  const AVStream& stream = *input->streams[index];
  const AVCodecParameters& picture = *stream.codecpar;
  ColourTags tags{
      picture.color_primaries,
      picture.color_trc,
      picture.color_space,
      picture.color_range,
      SideData<AVMasteringDisplayMetadata>(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA),
      SideData<AVContentLightMetadata>(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL)};
  // Empty means no picture has come yet; false is an answer too, and also stops later pictures
  // from being examined.
  std::optional<bool> firstHolds;
  StreamDecoder(file, AVMEDIA_TYPE_VIDEO, index).ForEachFrame([&firstHolds](const AVFrame& frame) {
    if (firstHolds) return;
    // The library's getter takes a frame it does not change.
    auto* held = const_cast<AVFrame*>(&frame);
    firstHolds =
        lav::av_frame_get_side_data(held, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA) != nullptr &&
        lav::av_frame_get_side_data(held, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL) != nullptr;
  });
  tags.pictureHdrMetadata = firstHolds.value_or(false);
  return tags;
}

Rgb RgbOf(double y, double u, double v, AVColorSpace matrix) {
  const LumaWeights weights = WeightsOf(matrix);
  // Studio range puts black at 16 and white at 235, 219 steps apart; U and V span 224 steps around
  // 128, so 240 gives 0.5.
  const double luma = (y - 16) / 219;
  const double blueDifference = (u - 128) / 224;
  const double redDifference = (v - 128) / 224;
  const double red = luma + 2 * (1 - weights.red) * redDifference;
  const double blue = luma + 2 * (1 - weights.blue) * blueDifference;
  // Solves luma = red, green and blue times their weights for green. With u = v = 128 the three
  // come out equal.
  const double green =
      (luma - weights.red * red - weights.blue * blue) / (1 - weights.red - weights.blue);
  // Not clamped: y = 255 with neutral chroma gives about 278.
  return {red * 255, green * 255, blue * 255};
}

// The area must lie inside the picture and cover at least one pixel, since the sums are divided by
// the pixel count.
AreaColour FirstPictureArea(const std::filesystem::path& file, int left, int top, int width,
                            int height) {
  StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, -1);
  std::optional<AreaColour> colour;
  decoder.ForEachFrame([&](const AVFrame& frame) {
    if (colour) return;
    const AVPixFmtDescriptor* format =
        lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (format == nullptr) throw MediaError("unknown pixel format in " + file.string());
    const int depth = format->comp[0].depth;
    AreaColour sum;
    int count = 0;
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        // In 4:2:0 both shifts are 1, so pixel (5, 3) takes chroma sample (2, 1). A chroma sample
        // thus counts once for each pixel of the area it covers.
        const int chromaX = x >> format->log2_chroma_w;
        const int chromaY = y >> format->log2_chroma_h;
        sum.y += SampleAt(frame, 0, x, y, depth);
        sum.u += SampleAt(frame, 1, chromaX, chromaY, depth);
        sum.v += SampleAt(frame, 2, chromaX, chromaY, depth);
        ++count;
      }
    }
    colour = AreaColour{sum.y / count, sum.u / count, sum.v / count};
  });
  if (!colour) throw MediaError("no picture in " + file.string());
  return *colour;
}

}  // namespace ombrel::testing
