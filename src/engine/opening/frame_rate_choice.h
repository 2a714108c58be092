// Choosing among the frame rates an encoder supports.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

namespace ombrel {

// The entry of supported (a list ending with a zero denominator) nearest to
// wanted, differences compared exactly; on a tie the earlier entry wins.
AVRational NearestSupportedRate(AVRational wanted, const AVRational* supported);

}  // namespace ombrel
