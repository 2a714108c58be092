/*
 * Goes through the source's streams in index order and stops at the first whose codec type is
 * audio.
 */
#include "component/first_sound_stream.h"

#include "binding/media_libraries.h"

namespace ombrel {

const AVStream* FirstSoundStream(const AVFormatContext& source) {
  for (unsigned i = 0; i < source.nb_streams; ++i) {
    if (source.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return source.streams[i];
  }
  return nullptr;
}

}  // namespace ombrel
