// What a copied stream takes along beside its packets: its source's stream
// side data (a display matrix, HDR metadata); what a re-encoded one keeps
// of it (HDR metadata).
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Gives output the side data of its source that its container stores; for
// each kind that changes how the stream is shown but the container cannot
// store, a warning naming the stream and what it loses.
void CopyStreamSideData(TranscodeRun& run, OutputStreamState& output);

// Gives a re-encoded output that keeps its source's HDR the source's
// mastering display and content light metadata, where its container stores
// them; a warning for each it cannot store.
void KeepHdrSideData(TranscodeRun& run, OutputStreamState& output);

}  // namespace ombrel
