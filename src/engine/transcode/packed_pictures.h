// MPEG-4 Part 2 video whose B-pictures are packed into the packet of the
// picture before them, an empty placeholder packet taking their place (the
// "packed bitstream" of DivX and XviD in AVI). Only AVI takes such a
// stream: other containers time each packet as one picture, so that a copy
// into them shows the packed pictures out of place, and Matroska refuses
// the placeholders' times. Copies into them are unpacked on the way.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Puts the bitstream filter that unpacks B-pictures first in the chain of
// every copied MPEG-4 Part 2 stream whose container is not AVI (a stream
// that is not packed passes it unchanged). Before the streams' bitstream
// filters are set up.
void UnpackPackedPictures(TranscodeRun& run);

}  // namespace ombrel
