// How long a file says it lasts.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

// The file's duration from its first timestamp on, µs, or AV_NOPTS_VALUE
// when it states none. ASF and Matroska count their duration from zero, not
// from their start: a file whose timestamps start late (a recording of a
// stream joined 1000 hours after it began) says it lasts its start and its
// content, and only the content is its length.
int64_t DurationFromStart(const AVFormatContext& file);

}  // namespace ombrel
