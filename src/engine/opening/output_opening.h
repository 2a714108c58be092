// Creating an output container with its streams and opening its file.
#pragma once

#include <string>
#include <vector>

#include "engine/opening/input_file.h"
#include "engine/options/option_context.h"

namespace ombrel {

// Creates the container for fileName with the streams the options, the
// muxer and the inputs call for, and appends it to the outputs. A new file
// is created at once; an existing one is only checked for writing and kept
// as it is until the header is written. Consumes the per-output options.
// filterChainInUse tells whether the video runs through a filter graph.
// inputs are the context's: a PSP output of pictures alone adds an input of
// silence to them (the PSP needs a sound track). Raises OpenFailure with
// the reason.
void OpenOutputFile(OptionContext& context, std::vector<InputFile>& inputs,
                    const std::string& fileName, bool& filterChainInUse);

}  // namespace ombrel
