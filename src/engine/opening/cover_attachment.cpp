/*
 * Gives a cover's MIME type and default file name by codec: PNG and MJPEG have a type, other
 * codecs get null, and every codec but PNG is named "cover.jpg".
 */
#include "engine/opening/cover_attachment.h"

namespace ombrel {

const char* CoverMimeType(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_PNG: return "image/png";
    case AV_CODEC_ID_MJPEG: return "image/jpeg";
    default: return nullptr;
  }
}

std::string CoverFileName(AVCodecID id) {
  return id == AV_CODEC_ID_PNG ? "cover.png" : "cover.jpg";
}

}  // namespace ombrel
