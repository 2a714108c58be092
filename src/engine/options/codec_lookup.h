// Codec lookup by name, with the names older libraries used.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec.h>
}

namespace ombrel {

// The current library name for a codec name that may be a legacy one
// ("libfaac" -> "aac").
std::string CurrentCodecName(const std::string& name);

// The encoder or decoder of that name (legacy names understood; an AV1
// encoder stands in for another the libraries lack), or nullptr.
const AVCodec* FindCodecByName(const std::string& name, bool encoder);

// The id of the named encoder or decoder of that media type; no name: none.
// An unknown name or one of another media type returns false with the
// reason in error ("Unknown encoder 'x'", "Invalid decoder type 'x'").
bool FindCodecId(const std::string& name, AVMediaType type, bool encoder, AVCodecID& id,
                 std::string& error);

}  // namespace ombrel
