/*
 * Formats a microsecond count as a clock time, cutting off what is below a millisecond.
 */
#include "preview/preview_time_text.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace ombrel {

std::string PreviewTimeText(int64_t microseconds) {
  if (microseconds == std::numeric_limits<int64_t>::min()) return "N/A";
  const int64_t seconds = microseconds / 1000000;
  char text[64];
  // 3723004000 gives 3723 seconds, shown as 01:02:03.004.
  std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64,
                seconds / 3600, (seconds / 60) % 60, seconds % 60, (microseconds % 1000000) / 1000);
  return text;
}

}  // namespace ombrel
