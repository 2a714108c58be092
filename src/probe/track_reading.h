// Filling the track records from the streams of an open file.
#pragma once

#include <vector>

#include "probe/track_records.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

// One record per stream, in the file's order.
std::vector<ProbeTrack> ReadTracks(const AVFormatContext& context);

// The number of cues a subtitle stream holds where its container says: the
// stream's frame count, else Matroska's statistics tag NUMBER_OF_FRAMES
// (mkvmerge writes it, the demuxer shows it as "NUMBER_OF_FRAMES" or
// "NUMBER_OF_FRAMES-eng"); -1 when neither says.
int64_t StatedCueCount(const AVStream& stream);

}  // namespace ombrel
