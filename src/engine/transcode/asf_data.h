// How much of its packet data an ASF file holds. A cut ASF file keeps its
// header, whose Data Object says how many bytes of packets follow; the
// reader then gives no duration at all, so only this count shows the cut.
#pragma once

#include "binding/media_libraries.h"

namespace ombrel {

// The share (0 to 1) of the packet data its header counts that the file
// holds; 1 for a file that holds it all, save at most one packet, for a
// broadcast (whose header counts nothing), for a header that does not add
// up, and for anything but a seekable ASF file. Reads the header through the
// file's own reader and puts its position back.
double AsfDataShare(AVFormatContext& file);

}  // namespace ombrel
