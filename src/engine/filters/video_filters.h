// The video filter chain between a decoder and an encoder.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Builds the chain of option "vfilters" for one output stream. Raises
// "Error opening filters: ..." when it cannot be built.
void ConfigureVideoFilters(TranscodeRun& run, OutputStreamState& output);

}  // namespace ombrel
