/*
 * Works out a file's length from its stated duration, less the start time for the formats that
 * include it.
 */
#include "media/stated_length.h"

#include <string_view>

namespace ombrel {
namespace {

bool CountsDurationFromZero(const AVInputFormat* format) {
  if (format == nullptr) return false;
  const std::string_view name = format->name;
  return name == "asf" || name.starts_with("matroska");
}

}  // namespace

int64_t DurationFromStart(const AVFormatContext& file) {
  const int64_t duration = file.duration;
  if (duration == AV_NOPTS_VALUE || duration <= 0) return duration;
  const int64_t start = file.start_time;
  if (start == AV_NOPTS_VALUE || start <= 0 || start >= duration) return duration;
  // A Matroska file starting at 3600 s with a duration of 3660 s lasts 60 s.
  return CountsDurationFromZero(file.iformat) ? duration - start : duration;
}

}  // namespace ombrel
