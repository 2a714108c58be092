// The video filter chain between a decoder and an encoder.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Builds the chain of option "vfilters" for one encoded video output stream
// (crop bands and the scaling to the encoder's size first, then the
// description) and sets the encoder's size to what the chain gives plus the
// pad bands; the output stream then owns the chain. Raises
// "Error opening filters: <reason>" (the reason also becomes the engine's
// last error) or "Error opening filters!" when it cannot be built. Runs
// before the encoder is opened.
void ConfigureVideoFilters(TranscodeRun& run, OutputStreamState& output);

}  // namespace ombrel
