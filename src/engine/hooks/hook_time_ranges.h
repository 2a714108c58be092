// Stretches of input time in which the frame-hook modules see the pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrel {

struct HookTimeRange {
  int64_t start = 0;  // microseconds of input time
  int64_t end = 0;
};

// The ranges as the frame hook searches them: ordered by end, ascending.
std::vector<HookTimeRange> SortedByEnd(std::vector<HookTimeRange> ranges);

}  // namespace ombrel
