// What a copied stream takes along beside its packets: its source's stream
// side data (a display matrix, HDR metadata).
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Gives output the side data of its source that its container stores; for
// each kind that changes how the stream is shown but the container cannot
// store, a warning naming the stream and what it loses.
void CopyStreamSideData(TranscodeRun& run, OutputStreamState& output);

}  // namespace ombrel
