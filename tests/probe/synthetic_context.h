// Format contexts built in memory, for layouts and values no test medium has.
#pragma once

#include <initializer_list>

#include "binding/library_objects.h"

namespace ombrel::testing {

// A context holding one stream per entry of kinds, in that order, with the
// libraries' defaults for everything else (no start time, no duration).
FormatContextPtr ContextWithStreams(std::initializer_list<AVMediaType> kinds);

}  // namespace ombrel::testing
