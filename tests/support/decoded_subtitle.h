// Owns what avcodec_decode_subtitle2 filled in.
#pragma once

#include "binding/media_libraries.h"

namespace ombrel::testing {

// Hands out a zeroed AVSubtitle for the decoder to fill and frees its contents on destruction.
// Copying is deleted because two copies would free the same rectangles.
class DecodedSubtitle {
 public:
  DecodedSubtitle() = default;
  DecodedSubtitle(const DecodedSubtitle&) = delete;
  DecodedSubtitle& operator=(const DecodedSubtitle&) = delete;
  ~DecodedSubtitle() { lav::avsubtitle_free(&subtitle_); }

  AVSubtitle* Get() { return &subtitle_; }
  const AVSubtitle& operator*() const { return subtitle_; }

 private:
  AVSubtitle subtitle_{};
};

}  // namespace ombrel::testing
