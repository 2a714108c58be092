// The display matrix of a video stream: how its stored pictures are to be
// turned when shown, as phones mark portrait video.
//
// The libraries' convention: av_display_rotation_set(matrix, a) describes a
// clockwise turn by a degrees as seen on screen (x to the right, y down), and
// av_display_rotation_get returns the counter-clockwise angle, -a. A phone's
// portrait clip stored as landscape carries a = 90 ("rotate=90" in its MP4
// track header): read back, av_display_rotation_get gives -90.
//
// The program binds none of these functions; they are looked up for the
// tests in the libraries the binding loaded, with the installed headers'
// types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel::testing {

using DisplayMatrix = std::array<int32_t, 9>;

// Gives the stream a display matrix turning its pictures clockwise by
// clockwiseDegrees (av_display_rotation_set); before the header is written.
// Throws MediaError.
void SetDisplayRotation(AVStream& stream, double clockwiseDegrees);

// The stream's display matrix; none when it has none.
std::optional<DisplayMatrix> DisplayMatrixOf(const AVStream& stream);

// av_display_rotation_get of the matrix: the counter-clockwise angle in
// degrees, -180 to 180.
double CounterClockwiseDegrees(const DisplayMatrix& matrix);

// A point of the stored picture (width x height) where the matrix shows it,
// measured from the top-left corner of the shown picture, which is the
// stored one turned (and for 90 and 270 degrees, width and height swapped).
struct PicturePoint {
  double x;
  double y;
};
PicturePoint ShownPoint(const DisplayMatrix& matrix, int width, int height, PicturePoint stored);

}  // namespace ombrel::testing
