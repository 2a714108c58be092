#include "engine/opening/frame_rate_choice.h"

#include <cstdint>

namespace ombrel {
namespace {

using Wide = __int128;

struct Difference {
  Wide num;  // |a/b - c/d| = num / den, den > 0
  Wide den;
};

Wide Absolute(Wide value) { return value < 0 ? -value : value; }

Difference AbsoluteDifference(AVRational a, AVRational b) {
  Wide num = Wide{a.num} * b.den - Wide{b.num} * a.den;
  Wide den = Wide{a.den} * b.den;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return {Absolute(num), den};
}

bool Smaller(const Difference& left, const Difference& right) {
  return left.num * right.den < right.num * left.den;
}

}  // namespace

AVRational NearestSupportedRate(AVRational wanted, const AVRational* supported) {
  AVRational best = supported[0];
  Difference bestDifference = AbsoluteDifference(best, wanted);
  for (const AVRational* rate = supported + 1; rate->den != 0; ++rate) {
    const Difference difference = AbsoluteDifference(*rate, wanted);
    if (Smaller(difference, bestDifference)) {
      best = *rate;
      bestDifference = difference;
    }
  }
  return best;
}

}  // namespace ombrel
