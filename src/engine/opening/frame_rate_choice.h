// Choosing frame rates: the rate a source is taken to have, and the rate an
// encoder can take.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

namespace ombrel {

// The entry of supported (a list ending with a zero denominator) nearest to
// wanted, differences compared exactly; on a tie the earlier entry wins.
AVRational NearestSupportedRate(AVRational wanted, const AVRational* supported);

// The frame rate of a source stream, from its average rate and the lowest
// rate that represents its timestamps: the latter when the two agree (it is
// the exact one), the average when they do not (pictures that come at
// uneven times, as phones record them); {0, 0} when neither is known.
AVRational SourceFrameRate(AVRational averageRate, AVRational timestampRate);

// wanted, or highest when wanted is above it (a device's highest rate,
// option "fpsmax"); wanted when highest is not set ({0, 0}).
AVRational RateUpTo(AVRational wanted, AVRational highest);

// The frame rate an encoder gets for wanted: the nearest of the rates it
// supports when it has a list, else wanted with numerator and denominator
// of at most 16 bits (MPEG-4 and its kin refuse larger time bases).
AVRational EncoderFrameRate(AVRational wanted, const AVRational* supported);

}  // namespace ombrel
