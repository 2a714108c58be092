// Turns pictures into 24-bit bitmaps and back, for the custom hook and the
// preview. The bitmap and the scalers are kept between pictures and remade
// only when the size or format changes.
#pragma once

#include <cstdint>
#include <vector>

#include "binding/library_objects.h"
#include "engine/support/bgr_image.h"

namespace ombrel {

class RgbConverter {
 public:
  // Copies picture into the bitmap, sized as the picture; false when no
  // conversion to it can be made.
  bool PictureToBitmap(const AVFrame& picture);
  // Copies the bitmap back into picture (writable, of the size and format
  // the bitmap was made from); false when no conversion can be made.
  bool BitmapToPicture(AVFrame& picture);

  Bgr24Image& Bitmap() { return bitmap_; }

 private:
  std::vector<uint8_t> bytes_;
  Bgr24Image bitmap_;
  ScalerPtr toRgb_;
  ScalerPtr fromRgb_;
};

}  // namespace ombrel
