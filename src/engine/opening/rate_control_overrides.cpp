/*
 * Turns the override text into RcOverride entries by cutting it at each "/" and reading three
 * numbers from each piece, with one position moving through the piece; a missing number or
 * separator ends the whole parse with an exception.
 */
#include "engine/opening/rate_control_overrides.h"

#include <cstdlib>

#include "binding/saturating_int.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

[[noreturn]] void Malformed() { throw FFMpegException("error parsing rc_override"); }

// Reads a signed decimal integer at position; none: malformed.
int ReadNumber(const std::string& text, size_t& position) {
  const char* start = text.c_str() + position;
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  // strtol leaves end at start when it finds no digits, so an empty or non-numeric field is
  // refused instead of being read as 0.
  if (end == start) Malformed();
  position += static_cast<size_t>(end - start);
  return SaturatingInt(int64_t{value});
}

// Reads a number followed by one separator character.
int ReadNumberAndSeparator(const std::string& item, size_t& position) {
  const int value = ReadNumber(item, position);
  if (position >= item.size()) Malformed();
  ++position;
  return value;
}

RcOverride ParseItem(const std::string& item) {
  size_t position = 0;
  RcOverride override{};
  override.start_frame = ReadNumberAndSeparator(item, position);
  override.end_frame = ReadNumberAndSeparator(item, position);
  const int q = ReadNumber(item, position);
  if (q > 0) {
    override.qscale = q;
    override.quality_factor = 1.0f;
  } else {
    // "0,250,-50" comes here: qscale 0 and quality_factor 50 / 100 = 0.5 for frames 0 to 250.
    override.qscale = 0;
    override.quality_factor = -q / 100.0f;
  }
  return override;
}

}  // namespace

std::vector<RcOverride> ParseRcOverride(const std::string& text) {
  std::vector<RcOverride> overrides;
  if (text.empty()) return overrides;
  size_t start = 0;
  while (true) {
    const size_t slash = text.find('/', start);
    // With no further slash the length is huge and substr cuts it to the rest of the text; a
    // trailing "/" leaves an empty last item, which is malformed.
    overrides.push_back(ParseItem(text.substr(start, slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return overrides;
}

}  // namespace ombrel
