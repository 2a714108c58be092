// The kinds of stream a conversion sees in an input.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

// Whether the stream is a picture attached to the file (the cover of a song),
// which the demuxers show as a one-frame video stream.
bool IsAttachedPicture(const AVStream& stream);

// The stream's media type as a conversion sees it: an attached picture is an
// attachment, not video.
AVMediaType ConvertedMediaType(const AVStream& stream);

}  // namespace ombrel
