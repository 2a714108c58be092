// The file name extensions of every container the bound media libraries can
// read, as their demuxers list them: the first filter of the file-open
// dialog.
#pragma once

#include <string>
#include <vector>

namespace ombrel {

// Lower case, without the dot, sorted, each once; empty while the libraries
// are not bound.
std::vector<std::string> ReadableExtensions();

}  // namespace ombrel
