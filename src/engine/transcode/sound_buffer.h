// Frame buffers for sound the run converts, made once and reused.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "binding/library_objects.h"

namespace ombrel {

// A writable frame of that format holding at least samples samples: the one
// there when it is large enough, else a new one. Throws FFMpegException.
void ReserveSamples(FramePtr& frame, AVSampleFormat format, int sampleRate,
                    const AVChannelLayout& layout, int samples);

}  // namespace ombrel
