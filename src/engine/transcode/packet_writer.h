// Writing one packet of an output stream: its bitstream filters, then the
// interleaving writer of its container.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// packet: timestamps in the output stream's time base; its payload is taken
// (the packet is left empty). A filter that fails is reported (raised with
// option "xerror") and the packet goes on as it was; a packet the muxer
// refuses is counted for WarnOfRefusedPackets (raised with option
// "xerror"); a failed write of the file raises FFMpegException.
void WriteOutputPacket(TranscodeRun& run, OutputStreamState& output, AVPacket* packet);

// Gives every copied stream of pictures or sound its timestamp stage
// (CopyTimestamps), once the streams' bitstream filters are set up.
void StartTimestampStages(TranscodeRun& run);

// The inputs ended: what the output streams' bitstream filters and
// timestamp stages still hold is written.
void FlushOutputPackets(TranscodeRun& run);

// One warning for each output stream of which the muxer refused packets,
// naming the stream, how many and why.
void WarnOfRefusedPackets(TranscodeRun& run);

// Whether the container's sound plays from its first sample, keeping no
// time of its own (AVI): it cannot start before zero.
bool SoundStartsAtZero(const AVOutputFormat& muxer);

}  // namespace ombrel
