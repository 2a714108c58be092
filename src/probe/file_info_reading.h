// Filling the file record from an open format context.
#pragma once

#include "probe/probe_records.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

// Start time, duration and bit rate as the context holds them; the texts,
// year, track and creation time from its metadata tags (absent tags: empty
// texts, zero numbers).
ProbeFileInfo ReadFileInfo(const AVFormatContext& context);

}  // namespace ombrel
