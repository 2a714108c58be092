// A cover picture kept in Matroska, which holds covers as attached picture
// files (and shows them as covers again when read).
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace ombrel {

// The MIME type a cover of that codec is attached under; none for codecs
// Matroska keeps no cover of.
const char* CoverMimeType(AVCodecID id);
// The name of an attached cover that came without one: "cover.png".
std::string CoverFileName(AVCodecID id);

}  // namespace ombrel
