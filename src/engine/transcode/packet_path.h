// The per-packet path: one packet of an input stream decoded (or copied)
// and handed to every output stream it feeds.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Copies the packet to the stream-copy outputs of input stream istIndex,
// decodes it for the encoding ones and hands them what it gives. With no
// packet (the end of the input) drains the decoder and then the encoders.
// Returns 0, or -1 when decoding failed (nothing more of the packet is
// delivered). Raises FFMpegException for a failed write or encoding.
int ProcessPacket(TranscodeRun& run, int istIndex, const AVPacket* packet);

}  // namespace ombrel
