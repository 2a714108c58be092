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

// The encoder or decoder of that name (legacy names understood), or nullptr.
const AVCodec* FindCodecByName(const std::string& name, bool encoder);

}  // namespace ombrel
