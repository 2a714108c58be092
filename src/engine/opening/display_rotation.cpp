#include "engine/opening/display_rotation.h"

#include <cmath>

#include "binding/media_libraries.h"

namespace ombrel {

int ClockwiseRotation(const AVStream& stream) {
  size_t size = 0;
  const uint8_t* matrix = lav::av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix == nullptr || size < 9 * sizeof(int32_t)) return 0;
  // The library gives the angle the matrix turns the picture counter-clockwise.
  const double counterClockwise =
      lav::av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counterClockwise)) return 0;
  const long quarters = std::lround(-counterClockwise / 90);
  return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

}  // namespace ombrel
