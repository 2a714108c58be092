// Filling the audio and video records from a stream of an open file.
#pragma once

#include "probe/probe_records.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

ProbeAudioInfo ReadAudioInfo(const AVStream& stream);
ProbeVideoInfo ReadVideoInfo(const AVStream& stream);

// Width / height as displayed: sampleAspect x width / height. An unknown
// sample aspect (0/1) means square samples; without a picture size the
// aspect is unknown (-1).
float DisplayAspectOf(AVRational sampleAspect, int width, int height);

}  // namespace ombrel
