// Which of a source's global tags (title, date, a phone's location ...) an
// output container keeps where a reader finds them again, and which tags
// only describe the source's own container.
#pragma once

#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

enum class TagRoom {
  kHeld,       // the muxer writes it and a reader gets it back
  kNotHeld,    // the muxer has no place for it
  kUncertain,  // a muxer the table does not know: it may keep it or not
};

// Where the tag key would go in the muxer's container. A key with a
// language ("location-eng") goes where the key without it goes.
TagRoom TagRoomIn(const AVOutputFormat& muxer, std::string_view key);

// Whether the key describes the source's container itself (the MP4 brands,
// the program that wrote it): the output's muxer writes its own.
bool DescribesSourceContainer(std::string_view key);

}  // namespace ombrel
