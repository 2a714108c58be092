// How a stream's pictures are to be turned to be shown upright: phones
// record portrait video as landscape pictures with a display matrix.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

// Degrees clockwise the stream's pictures are turned when shown, from its
// display matrix, to the nearest quarter turn: 0, 90, 180 or 270.
int ClockwiseRotation(const AVStream& stream);

// Whether pictures turned by rotation stand on their side (width and height
// trade places).
inline bool SwapsSides(int rotation) { return rotation == 90 || rotation == 270; }

}  // namespace ombrel
