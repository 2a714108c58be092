// An output that takes every stream of an input (option "map_all"): what
// each of the input's streams becomes in it.
#pragma once

#include "engine/opening/output_file.h"
#include "engine/options/option_context.h"

namespace ombrel {

// Appends one stream to output for each stream of input inputIndex that its
// container can hold, in the input's order: pictures and sound as the
// options of their kind say; subtitles made by the named encoder, else
// copied (when asked for and held), else made by the muxer's own encoder;
// attachments and data copied; a cover copied as the muxer keeps covers
// (Matroska: an attached picture file). Each stream left out gets a line in
// output.leftOutStreams naming it and the reason, unless the options left
// out its kind ("vn", "an", "sn"). Consumes the options of each kind.
// Raises FFMpegException when there is no such input.
void AddEveryStreamOfInput(OptionContext& context, OutputFile& output, int inputIndex);

}  // namespace ombrel
