// How pictures describe their colours: what the numbers of their samples
// mean (primaries, transfer, matrix, range) and where the colour samples
// sit between the pixels. Data only.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace ombrel {

struct ColourDescription {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVChromaLocation chromaLocation = AVCHROMA_LOC_UNSPECIFIED;

  friend bool operator==(const ColourDescription&, const ColourDescription&) = default;
};

// What an encoded picture output does with its source's colours, worked out
// before its encoder opens (transcode/picture_colours).
struct PictureColourPlan {
  ColourDescription source;  // the pictures as the output gets them (tone-mapped or not)
  ColourDescription output;  // as it encodes and tags them
  // The output's own scaler converts the matrix or the range (the pictures
  // go through it even when their size and format stay).
  bool convertsColours = false;
  // A PQ or HLG source whose transfer and HDR metadata the output keeps.
  bool keepsHdr = false;
};

}  // namespace ombrel
