// Silence for pictures without sound: the PSP plays no video file without a
// sound track, so a PSP output of pictures alone gets one.
#pragma once

#include <vector>

#include "engine/opening/input_file.h"
#include "engine/options/option_context.h"

namespace ombrel {

// Whether an output of the muxer, from the inputs, needs silence: the PSP's
// own MP4, pictures and no sound among the inputs, and sound not left out.
bool NeedsSilence(const OptionContext& context, const AVOutputFormat& muxer);

// Appends an input of silence (context.inputs is inputs) at the options'
// sample rate and channels (48 kHz stereo when they name none), as long as
// the first input says it lasts, six hours at most; when it says nothing,
// six hours, and the conversion ends with its shortest output stream.
// Raises OpenFailure when it cannot be made.
void AddSilentSoundInput(OptionContext& context, std::vector<InputFile>& inputs);

}  // namespace ombrel
