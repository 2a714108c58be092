// The statistics files of two-pass encoding.
#pragma once

#include <string>

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// The statistics file of output stream n: option "passlogfile", else named
// after the stream's output file and kept beside it, then "-n.log".
std::string PassLogFileName(const TranscodeRun& run, const OutputStreamState& output, int n);

// For an encoder in its first pass: creates the statistics file; in its
// second pass: reads it and hands it to the encoder. Nothing otherwise.
void OpenPassStatistics(TranscodeRun& run, OutputStreamState& output, int n);

}  // namespace ombrel
