// The caption of the preview window: a picture's time as hh:mm:ss.mmm.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel {

// "N/A" for the libraries' no-time value; hours take two digits or more.
std::string PreviewTimeText(int64_t microseconds);

}  // namespace ombrel
