/*
 * Lets results of zero or more through unchanged, since they may be counts or stream indexes, and
 * turns negative ones into exceptions.
 */
#include "bench_errors.h"

#include <array>

#include "binding/media_libraries.h"

namespace ombrel::bench {

int CheckCall(int result, std::string_view step) {
  if (result >= 0) return result;
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  lav::av_strerror(result, text.data(), text.size());
  throw BenchError(std::string(step) + ": " + text.data());
}

}  // namespace ombrel::bench
