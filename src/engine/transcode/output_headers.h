// The last steps before converting: metadata taken over from the inputs,
// the output headers and, for RTP outputs, the session description.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Option "map_meta_data": the descriptive texts of an input go to an output.
// Without the option every output takes over the first input's global tags
// (title, date, recording time, location ...) where its own options set
// nothing; a tag the output's container cannot hold is named in a warning.
void CopyMappedMetadata(TranscodeRun& run);
// Writes every output's header (opening its file first).
void WriteHeaders(TranscodeRun& run);
// When every output goes over RTP: logs "SDP: " and their description.
void LogSessionDescription(TranscodeRun& run);

}  // namespace ombrel
