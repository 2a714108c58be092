// What the six lists of the output format dialog select for a stored
// preset: the entry equal to the stored text, or none.
#pragma once

#include "presets/task_option_builder.h"
#include "presets/video_formats.h"

namespace ombrel {

PresetValues SelectedValues(const TVideoFormats& preset);

// The request for converting input with preset as stored (its values and,
// for lists without a selection, the factory ones); the output folder,
// overwrite flag and names in use are the caller's.
TaskOptionRequest RequestFor(const TVideoFormats& preset, const TVideoFormats& factory,
                             const std::filesystem::path& input, const std::string& inputFormat);

}  // namespace ombrel
