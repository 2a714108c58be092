// Encoding and writing decoded subtitles.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Encodes the subtitle for output and writes it; pts is the input packet's
// presentation time in the source stream's time base (none: nothing is
// written, which option "xerror" makes a failure). DVB subtitles go out as
// two packets: one to show, one to clear.
void OutputSubtitle(TranscodeRun& run, OutputStreamState& output, const AVSubtitle& subtitle,
                    int64_t pts);

}  // namespace ombrel
