/*
 * Does exact and approximate arithmetic on fractions, clamps integers and releases packets.
 * Subtraction, conversion from double and packet release call through lav:: pointers, so the
 * libraries must be bound first; the rest is plain arithmetic.
 */
#include "binding/inline_helpers.h"

#include <climits>
#include <cmath>

#include "binding/media_libraries.h"

namespace ombrel {

int RationalCompare(AVRational a, AVRational b) {
  // Needs positive denominators. For 1/2 and 1/3 this is 3 - 2 = 1, so the result is 1.
  const int64_t difference = int64_t{a.num} * b.den - int64_t{b.num} * a.den;
  return (difference > 0) - (difference < 0);
}

double RationalToDouble(AVRational value) { return value.num / static_cast<double>(value.den); }

AVRational RationalSubtract(AVRational a, AVRational b) {
  AVRational result{};
  lav::av_reduce(&result.num, &result.den, int64_t{a.num} * b.den - int64_t{b.num} * a.den,
                 int64_t{a.den} * b.den, INT_MAX);
  return result;
}

AVRational DoubleToRational(double x, int largestTerm) {
  if (std::isnan(x)) return {0, 0};
  // Infinities and values beyond the int range become 1/0 or -1/0.
  if (std::fabs(x) > INT_MAX + 3.0) return {x < 0 ? -1 : 1, 0};
  int exponent = 0;
  std::frexp(x, &exponent);
  exponent = std::max(exponent - 1, 0);
  // Keeps the scaled value within 64 bits: 6 has exponent 3, reduced to 2, so the denominator is
  // 2^59 and the numerator 6 * 2^59, below 2^63.
  const int64_t denominator = int64_t{1} << (61 - exponent);
  AVRational result{};
  lav::av_reduce(&result.num, &result.den, std::llrint(x * static_cast<double>(denominator)),
                 denominator, largestTerm);
  return result;
}

int ClipInt(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

void ReleasePacket(AVPacket* packet) {
  if (packet != nullptr) lav::av_packet_unref(packet);
}

}  // namespace ombrel
