// The chapters of a conversion's outputs.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Gives every output the chapters of the first input, with their titles,
// before the headers are written (the muxers that keep chapters write
// them). Their times move with the input's timestamps (its own start, "ss",
// "itsoffset"), and the output's span (from 0 to the time limit "t") cuts
// them: a chapter wholly outside it is left out, one partly outside ends
// at its edge. An output that has chapters already keeps them.
void CopyChapters(TranscodeRun& run);

}  // namespace ombrel
