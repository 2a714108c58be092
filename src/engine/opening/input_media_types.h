// Which media types the opened inputs hold.
#pragma once

namespace ombrel {

struct InputMediaTypes {
  bool hasVideo = false;
  bool hasAudio = false;
  bool hasSubtitle = false;
};

}  // namespace ombrel
