// The file name extensions of every container the bound media libraries can
// read: those their demuxers list, and those of the files the demuxers that
// list none read (RealMedia, ASF, transport streams, WAV...). The one list
// the file-open dialog's "All media files" filter shows.
#pragma once

#include <string>
#include <vector>

namespace ombrel {

// Lower case, without the dot, sorted, each once; empty while the libraries
// are not bound.
std::vector<std::string> ReadableExtensions();

}  // namespace ombrel
