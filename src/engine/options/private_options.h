// The private options of the libraries' encoders and muxers: the names their
// own option tables hold beside the general ones of the option holders. A
// name no holder knows is kept for them; one that none of them has, or a
// value that none takes, is refused at once.
#pragma once

#include <string>
#include <vector>

#include "binding/media_libraries.h"

namespace ombrel::options {

// Whether the encoder's or the muxer's own option table has an option of
// that name (the libraries hand those tables the options left over from the
// general ones).
bool EncoderHasOption(const AVCodec& encoder, const std::string& name);
bool MuxerHasOption(const AVOutputFormat& muxer, const std::string& name);

// The options of that name in every encoder's and every muxer's own table.
std::vector<const AVOption*> PrivateOptionsNamed(const std::string& name);

// Raises FFMpegException when no encoder or muxer has an option of that
// name, or none of those that have one takes the value.
void CheckPrivateOption(const std::string& name, const std::string& value);

}  // namespace ombrel::options
