// Deriving every output stream's parameters from its source: copied as it
// is, or decoded and encoded again.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// For every output stream in table order: language and disposition from the
// source, then the stream-copy or the re-encoding settings (picture
// conversion, sound queue), and the two-pass statistics files.
void DeriveStreamParameters(TranscodeRun& run);

}  // namespace ombrel
