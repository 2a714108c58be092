// How a file's pictures describe their colours, and the colours a player
// shows for them: the tags and HDR metadata of the first video stream, and
// the RGB of an area of a picture decoded as those tags say.
#pragma once

#include <filesystem>
#include <optional>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixfmt.h>
}

namespace ombrel::testing {

struct ColourTags {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  // The stream's HDR metadata; none when it holds none.
  std::optional<AVMasteringDisplayMetadata> masteringDisplay;
  std::optional<AVContentLightMetadata> contentLight;
  // The first picture, as decoded, holds both (the stream's own SEI).
  bool pictureHdrMetadata = false;
};

// The best video stream's tags as the file's container and stream give
// them, and what its first picture holds; throws MediaError when the file
// cannot be read.
ColourTags ReadColourTags(const std::filesystem::path& file);

struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// A studio-range 8-bit Y, U, V as full-range 0-255 RGB by the matrix's
// coefficients (BT.709's, BT.601's or BT.2020's; unspecified: BT.601's).
Rgb RgbOf(double y, double u, double v, AVColorSpace matrix);

struct AreaColour {
  double y = 0;  // mean samples over the area, scaled to 8 bits
  double u = 0;
  double v = 0;
};

// The mean Y, U and V of the area (in pixels of the picture) of the first
// picture of the file's best video stream.
AreaColour FirstPictureArea(const std::filesystem::path& file, int left, int top, int width,
                            int height);

}  // namespace ombrel::testing
