// An encoder that was opened but never given a picture (none of its
// source's pictures could be decoded, or all lay before the start time).
// Flushed or closed so, SVT-AV1 waits for good for its first picture, in
// the drain and in its own deinit alike.
#pragma once

#include "binding/media_libraries.h"

namespace ombrel {

// Gives the opened video encoder one blank picture and drains it, dropping
// whatever it makes, so that it can be closed. Raises nothing: it runs as a
// run ends, however it ends.
void EndUnfedEncoder(AVCodecContext& encoder) noexcept;

}  // namespace ombrel
