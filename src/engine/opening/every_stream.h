// An output that takes every stream of an input (option "map_all"): what
// each of the input's streams becomes in it.
#pragma once

#include <string>

#include "engine/opening/output_file.h"
#include "engine/options/option_context.h"

namespace ombrel {

// Appends one stream to output for each stream of input inputIndex that its
// container can hold, in the input's order: pictures and sound as the
// options of their kind say, a copy converted as the container's fallback
// says where the container does not carry the codec in a form players read
// (container_carriage); subtitles made by the named encoder, else copied
// (when asked for and held), else made by the muxer's own encoder;
// attachments and data copied; a cover copied as the muxer keeps covers
// (Matroska: an attached picture file). Each stream left out or converted
// gets a line in output.streamWarnings naming it and the reason, unless the
// options left out its kind ("vn", "an", "sn"). Consumes the options of
// each kind.
// Raises FFMpegException when there is no such input.
void AddEveryStreamOfInput(OptionContext& context, OutputFile& output, int inputIndex);

// How the lines about a stream name it: "Stream #0.1 (video, flv1)" (a
// cover picture's kind is "cover").
std::string StreamLabel(int inputIndex, const AVStream& source);

}  // namespace ombrel
