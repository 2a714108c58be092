/*
 * Picks frame rates as exact fractions, for sources and for encoders. Source rates pass a
 * plausibility check before the average and the timestamps' rate are weighed against each other;
 * the encoder side either searches a list or shortens the fraction. The list search compares
 * distances in 128-bit integers, so close rates such as 30000/1001 and 30 are not blurred by
 * rounding. The functions share no state.
 */
#include "engine/opening/frame_rate_choice.h"

#include <cmath>
#include <cstdint>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

using Wide = __int128;

// Rates outside these are the container's guesses, not the pictures'.
constexpr double kSlowestRate = 0.5;
constexpr double kFastestRate = 1000;
// How far the average rate may lie from the timestamps' rate for the two to
// be the same rate: an average taken over a short clip is a little off.
constexpr double kRateAgreement = 0.05;
constexpr int kLargestRateTerm = 65535;

struct Difference {
  Wide num;  // |a/b - c/d| = num / den, den > 0
  Wide den;
};

Wide Absolute(Wide value) { return value < 0 ? -value : value; }

// For 30000/1001 and 30/1 the numerator is 30000 - 30030 = -30 over 1001, giving 30/1001.
Difference AbsoluteDifference(AVRational a, AVRational b) {
  Wide num = Wide{a.num} * b.den - Wide{b.num} * a.den;
  Wide den = Wide{a.den} * b.den;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return {Absolute(num), den};
}

// Cross-multiplying keeps the order only because both denominators are positive.
bool Smaller(const Difference& left, const Difference& right) {
  return left.num * right.den < right.num * left.den;
}

bool Plausible(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0) return false;
  const double framesPerSecond = av_q2d(rate);
  return framesPerSecond >= kSlowestRate && framesPerSecond <= kFastestRate;
}

}  // namespace

// The first entry is taken unchecked, so the list needs one before its terminator.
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

AVRational SourceFrameRate(AVRational averageRate, AVRational timestampRate) {
  const bool average = Plausible(averageRate);
  const bool timestamps = Plausible(timestampRate);
  if (average && timestamps) {
    // An average of 29.5 against 30 is off by 0.017, so 30 is returned; 24 against 30 is off by
    // 0.2, so 24 is.
    const double ratio = av_q2d(averageRate) / av_q2d(timestampRate);
    return std::fabs(ratio - 1) <= kRateAgreement ? timestampRate : averageRate;
  }
  if (average) return averageRate;
  if (timestamps) return timestampRate;
  return {0, 0};
}

AVRational RateUpTo(AVRational wanted, AVRational highest) {
  if (highest.num <= 0 || highest.den <= 0) return wanted;
  return av_cmp_q(wanted, highest) > 0 ? highest : wanted;
}

AVRational EncoderFrameRate(AVRational wanted, const AVRational* supported) {
  if (supported != nullptr) return NearestSupportedRate(wanted, supported);
  AVRational reduced = wanted;
  if (wanted.num > 0 && wanted.den > 0) {
    // 90000/3003 becomes 30000/1001; a rate that is not positive passes unchanged.
    lav::av_reduce(&reduced.num, &reduced.den, wanted.num, wanted.den, kLargestRateTerm);
  }
  return reduced;
}

}  // namespace ombrel
