// A picture as rows of 24-bit pixels, blue, green, red, top row first: what
// the engine hands to hook handlers and to the preview. The bytes belong to
// whoever made the image.
#pragma once

#include <cstdint>

namespace ombrel {

struct Bgr24Image {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
  uint8_t* bytes = nullptr;
};

}  // namespace ombrel
