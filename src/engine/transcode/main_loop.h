// The conversion proper: packets read, in step, until the inputs end, a
// limit is reached or a stop is asked for; then the drain and the trailers.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Reads and converts until the end; returns whether the conversion ran to
// its end (false when stopped). Raises FFMpegException for a failure: a
// read error, a decoding error with option "xerror", a failed write.
bool RunMainLoop(TranscodeRun& run);

}  // namespace ombrel
