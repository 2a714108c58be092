// Writing one packet of an output stream: its bitstream filters, then the
// interleaving writer of its container.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// packet: timestamps in the output stream's time base; its payload is taken
// (the packet is left empty). A filter that fails is reported (raised with
// option "xerror") and the packet goes on as it was; a failed write raises
// FFMpegException.
void WriteOutputPacket(TranscodeRun& run, OutputStreamState& output, AVPacket* packet);

// Whether the container's sound plays from its first sample, keeping no
// time of its own (AVI): it cannot start before zero.
bool SoundStartsAtZero(const AVOutputFormat& muxer);

}  // namespace ombrel
