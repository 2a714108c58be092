// Areas inside pictures: cropping by plane pointers, and the coloured bands
// of a padded picture.
#pragma once

#include <array>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace ombrel {

// Plane pointers and line sizes of a rectangle of a picture.
struct PictureArea {
  std::array<uint8_t*, 4> data{};
  std::array<int, 4> linesize{};
  int width = 0;
  int height = 0;
};

// The width x height rectangle of picture whose top left corner is (left,
// top); left and top must suit the format's chroma subsampling (even for
// 4:2:0).
PictureArea AreaOf(const AVFrame& picture, int left, int top, int width, int height);

// Paints the bands of picture outside the inner rectangle (top, bottom,
// left and right band sizes) in colour: Y, U and V for a YUV picture (black
// for other formats); alpha opaque.
void PaintBands(AVFrame& picture, int top, int bottom, int left, int right,
                const std::array<int, 3>& colour);

}  // namespace ombrel
