// Narrowing wide numbers into int without overflow.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace ombrel {

// value, or the nearest int when it does not fit.
inline int SaturatingInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// value truncated toward zero, or the nearest int when it does not fit; NaN
// gives 0.
inline int SaturatingInt(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), double{INT_MIN}, double{INT_MAX}));
}

}  // namespace ombrel
