/*
 * Sorts the hook time ranges by their end, keeping the given order of ranges that end together.
 */
#include "engine/hooks/hook_time_ranges.h"

#include <algorithm>

namespace ombrel {

std::vector<HookTimeRange> SortedByEnd(std::vector<HookTimeRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const HookTimeRange& a, const HookTimeRange& b) { return a.end < b.end; });
  return ranges;
}

}  // namespace ombrel
