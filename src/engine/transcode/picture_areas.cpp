/*
 * Does the plane arithmetic for working on part of a picture in place: AreaOf points into a
 * rectangle of a frame, and PaintBands fills strips along its four edges. Both take the layout
 * from the pixel format's descriptor and scale luma coordinates down for the chroma planes. An
 * area borrows the frame's buffers, so the frame must outlive it.
 */
#include "engine/transcode/picture_areas.h"

#include <algorithm>
#include <cstring>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

struct PlaneShift {
  int x = 0;
  int y = 0;
};

// Chroma planes are subsampled; the luma, alpha and packed planes are not.
PlaneShift ShiftOf(const AVPixFmtDescriptor& descriptor, int plane) {
  if (plane == 1 || plane == 2) return {descriptor.log2_chroma_w, descriptor.log2_chroma_h};
  return {};
}

// The bytes one pixel takes in each plane.
std::array<int, 4> PixelSteps(const AVPixFmtDescriptor& descriptor) {
  std::array<int, 4> steps{};
  for (int c = 0; c < descriptor.nb_components; ++c) {
    const AVComponentDescriptor& component = descriptor.comp[c];
    // Components sharing a plane also share its step: NV12 gives 1 for luma and 2 for the
    // interleaved chroma plane.
    steps[component.plane] = std::max(steps[component.plane], component.step);
  }
  return steps;
}

// The value component c takes in the bands, at the component's depth.
int BandValue(const AVPixFmtDescriptor& descriptor, int c, const std::array<int, 3>& colour) {
  const int depth = descriptor.comp[c].depth;
  const bool alpha =
      (descriptor.flags & AV_PIX_FMT_FLAG_ALPHA) && c == descriptor.nb_components - 1;
  // Full alpha keeps the bands opaque (255 at 8 bits, 1023 at 10). It is tested first because the
  // RGB branch below would return 0.
  if (alpha) return (1 << depth) - 1;
  if ((descriptor.flags & AV_PIX_FMT_FLAG_RGB) || descriptor.nb_components < 3) {
    return descriptor.nb_components < 3 && c == 0 ? colour[0] << std::max(depth - 8, 0) : 0;
  }
  const int value = colour[c] & 0xFF;
  // The colour is given in 8 bits and scaled to the depth: 16 becomes 16 << 2 = 64 at 10 bits.
  return depth > 8 ? value << (depth - 8) : value >> (8 - depth);
}

// Paints columns [fromX, toX) of rows [fromY, toY) of one component.
void PaintComponent(uint8_t* plane, int linesize, const AVComponentDescriptor& component, int value,
                    int fromX, int toX, int fromY, int toY) {
  for (int y = fromY; y < toY; ++y) {
    uint8_t* row = plane + static_cast<ptrdiff_t>(y) * linesize + component.offset;
    if (component.step == 1) {
      // toX must not be below fromX: a negative difference would turn into a huge size.
      std::memset(row + fromX, value, static_cast<size_t>(toX - fromX));
      continue;
    }
    for (int x = fromX; x < toX; ++x) {
      uint8_t* pixel = row + static_cast<ptrdiff_t>(x) * component.step;
      if (component.depth > 8) {
        const auto word = static_cast<uint16_t>(value);
        // Copied bytewise, as the row pointer carries no promise of 16-bit alignment.
        std::memcpy(pixel, &word, sizeof word);
      } else {
        *pixel = static_cast<uint8_t>(value);
      }
    }
  }
}

}  // namespace

PictureArea AreaOf(const AVFrame& picture, int left, int top, int width, int height) {
  const AVPixFmtDescriptor* descriptor =
      lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  PictureArea area;
  area.width = width;
  area.height = height;
  const std::array<int, 4> steps = PixelSteps(*descriptor);
  for (int plane = 0; plane < 4 && picture.data[plane] != nullptr; ++plane) {
    const PlaneShift shift = ShiftOf(*descriptor, plane);
    // For NV12 with left 10 and top 6, plane 1 starts 3 rows down and 5 * 2 = 10 bytes in. An odd
    // left of 11 gives the same column, since the shift rounds down.
    const ptrdiff_t offset = static_cast<ptrdiff_t>(top >> shift.y) * picture.linesize[plane] +
                             static_cast<ptrdiff_t>(left >> shift.x) * steps[plane];
    area.data[plane] = picture.data[plane] + offset;
    area.linesize[plane] = picture.linesize[plane];
  }
  return area;
}

// Band sizes are in luma pixels, must not be negative or exceed the picture, and the frame must be
// writable.
void PaintBands(AVFrame& picture, int top, int bottom, int left, int right,
                const std::array<int, 3>& colour) {
  const AVPixFmtDescriptor* descriptor =
      lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  for (int c = 0; c < descriptor->nb_components; ++c) {
    const AVComponentDescriptor& component = descriptor->comp[c];
    const PlaneShift shift = ShiftOf(*descriptor, component.plane);
    uint8_t* plane = picture.data[component.plane];
    const int linesize = picture.linesize[component.plane];
    // Negating around the shift rounds up: width 5 with shift 1 gives 3 chroma columns, where 5 >>
    // 1 would miss the last.
    const int width = -((-picture.width) >> shift.x);  // rounded up
    const int height = -((-picture.height) >> shift.y);
    const int bandTop = top >> shift.y;
    const int bandBottom = height - (bottom >> shift.y);
    const int bandLeft = left >> shift.x;
    const int bandRight = width - (right >> shift.x);
    const int value = BandValue(*descriptor, c, colour);
    // Top and bottom span the full width; the sides fill only the rows between them, so corners
    // are not painted twice.
    PaintComponent(plane, linesize, component, value, 0, width, 0, bandTop);
    PaintComponent(plane, linesize, component, value, 0, width, bandBottom, height);
    PaintComponent(plane, linesize, component, value, 0, bandLeft, bandTop, bandBottom);
    PaintComponent(plane, linesize, component, value, bandRight, width, bandTop, bandBottom);
  }
}

}  // namespace ombrel
