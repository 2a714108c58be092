// Opening an input file and taking over its picture and sound parameters.
#pragma once

#include <string>
#include <vector>

#include "engine/opening/input_file.h"
#include "engine/opening/input_media_types.h"
#include "engine/options/option_context.h"
#include "engine/transcode/run_control.h"

namespace ombrel {

// Opens fileName as the options say, appends it to the inputs and copies its
// picture and sound parameters into the options; the per-input options are
// consumed either way. Raises OpenFailure with the reason when the file does
// not open, FFMpegException for a stream of an unknown media type. Every open
// and read of the input gives up once control asks to stop; control must
// outlive the input.
void OpenInputFile(OptionContext& context, std::vector<InputFile>& inputs,
                   const std::string& fileName, RunControl& control);

// The media types of every stream of the inputs (pictures attached to a file
// are not video). Raises FFMpegException for an unknown media type.
InputMediaTypes check_audio_video_sub_inputs(const std::vector<InputFile>& inputs);

}  // namespace ombrel
