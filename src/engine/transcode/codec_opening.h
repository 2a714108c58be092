// Opening the run's decoders and encoders and preparing the output streams
// for their headers.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Opens the decoder of every input stream that is decoded, then the encoder
// of every output stream that encodes, offering each encoder the private
// options kept with its output (unknown ones are dropped).
void OpenCodecs(TranscodeRun& run);

// Gives every output stream its codec parameters and time base from its
// encoder settings and sets up its bitstream filters, whose output
// parameters the stream then takes.
void PrepareOutputStreams(TranscodeRun& run);

}  // namespace ombrel
