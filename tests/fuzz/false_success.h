// When a conversion that says "converted" did not convert what its source
// holds. The source's measure is what a decoder gets from it, of each kind
// its poorest stream that gives frames (a conversion keeps the stream of its
// choice when there are several; decodable_content.h); the output's is its
// richest stream of each kind. A success is false when
//   - the output cannot be opened, or
//   - a kind the preset keeps (pictures, unless it keeps sound alone; sound)
//     that the source decodes is missing from the output: no frame at all,
//     or
//   - the output's frames of that kind last less than half of the source's,
//     and at least a second less (a short clip's rounding is no loss).
// A source that decodes nothing of a kind asks nothing of the output; an
// output holding more (pictures repeated to fill a gap) is no fault.
//
// Apart from that, a source with a picture stream is never "converted" into
// an output without pictures, even when none of its pictures decodes: such
// a result fails, or is incomplete with the reason. A copied stream that
// decodes no better than its source is no loss.
#pragma once

#include <optional>
#include <string>

#include "decodable_content.h"

namespace ombrel::fuzz {

// The reason the success is false; none when the output holds fairly what
// the source decodes.
std::optional<std::string> FalseSuccess(const DecodableContent& source,
                                        const DecodableContent& output, bool keepsPictures);
// The reason a source's pictures were dropped in silence; none when the
// output holds pictures, a copy of the source's picture stream, or the
// source has no picture stream.
std::optional<std::string> DroppedPictures(const DecodableContent& source,
                                           const DecodableContent& output);

}  // namespace ombrel::fuzz
