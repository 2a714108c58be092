// A position or length in a conversion as the user reads it.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel {

// Microseconds as minutes, seconds and tenths: "0:06.6", "1:02:03.4"; less
// than zero reads as zero.
std::string ClockText(int64_t microseconds);

}  // namespace ombrel
