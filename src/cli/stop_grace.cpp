/*
 * Reads the grace from the environment, keeping kStopGrace unless the whole text is a number above
 * 0 and at most 3600.
 */
#include "cli/stop_grace.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace ombrel::cli {

std::chrono::milliseconds StopGrace() {
  const char* text = std::getenv(kStopGraceVariable);
  if (text == nullptr) return kStopGrace;
  const std::string_view value(text);
  double seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  constexpr double kLongestGrace = 3600;
  // Written as !(seconds > 0) so that NaN, which from_chars can read, is refused too.
  if (error != std::errc() || end != value.data() + value.size() || !(seconds > 0) ||
      seconds > kLongestGrace) {
    return kStopGrace;
  }
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

}  // namespace ombrel::cli
