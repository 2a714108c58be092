/*
 * Cuts a count of microseconds down to whole tenths of a second and splits those into clock
 * fields, with hours only from one hour up.
 */
#include "engine/transcode/clock_text.h"

#include <algorithm>
#include <cinttypes>

#include "binding/text_format.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace ombrel {

std::string ClockText(int64_t microseconds) {
  // Cut off, not rounded: 59,990,000 gives 599 tenths and so "0:59.9".
  const int64_t tenths = std::max<int64_t>(microseconds, 0) / (AV_TIME_BASE / 10);
  const int64_t seconds = tenths / 10;
  const int64_t minutes = seconds / 60;
  const int64_t hours = minutes / 60;
  if (hours > 0) {
    return Format("%" PRId64 ":%02d:%02d.%d", hours, static_cast<int>(minutes % 60),
                  static_cast<int>(seconds % 60), static_cast<int>(tenths % 10));
  }
  return Format("%d:%02d.%d", static_cast<int>(minutes), static_cast<int>(seconds % 60),
                static_cast<int>(tenths % 10));
}

}  // namespace ombrel
