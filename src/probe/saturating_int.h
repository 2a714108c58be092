// Narrowing the libraries' 64-bit counts into the records' int fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ombrel {

// value, or the nearest int when it does not fit.
inline int SaturatingInt(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace ombrel
