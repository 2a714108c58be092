/*
 * Separates cover pictures from real video by testing a disposition bit before falling back on the
 * codec type.
 */
#include "media/stream_kinds.h"

namespace ombrel {

bool IsAttachedPicture(const AVStream& stream) {
  return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

AVMediaType ConvertedMediaType(const AVStream& stream) {
  if (IsAttachedPicture(stream)) return AVMEDIA_TYPE_ATTACHMENT;
  return stream.codecpar->codec_type;
}

}  // namespace ombrel
