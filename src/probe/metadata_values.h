// Values read from a media file's metadata tags.
#pragma once

#include <cstdint>
#include <string_view>

extern "C" {
#include <libavutil/dict.h>
}

namespace ombrel {

// The value of a tag (keys match in any letter case); empty when absent.
std::string_view MetadataText(const AVDictionary* metadata, const char* key);

// The number the text starts with ("2009-05-01" gives 2009, "3/12" gives 3);
// 0 when it starts with no digit or the number does not fit an int.
int LeadingNumber(std::string_view text);

// The "creation_time" tag (ISO 8601, UTC) as seconds since 1970; 0 when it is
// absent or unreadable.
int64_t CreationTimeSeconds(const AVDictionary* metadata);

}  // namespace ombrel
