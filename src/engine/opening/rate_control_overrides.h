// The rate-control override text: items "start,end,q" separated by "/".
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace ombrel {

// One RcOverride per item: q > 0 fixes the quantiser, q <= 0 scales the
// quality by -q/100. Raises FFMpegException "error parsing rc_override" for
// a malformed item.
std::vector<RcOverride> ParseRcOverride(const std::string& text);

}  // namespace ombrel
