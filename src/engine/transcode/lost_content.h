// What of the sources' pictures and sound never reached the outputs. An
// output of pictures that got none while its source has them is no
// conversion: the run fails. Sound that got nothing, and packets no
// decoder could decode, are warnings in the result.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Raises FFMpegException, and lets the outputs go, when the start time lies
// past the end of all the outputs take, or when an output stream of
// pictures got none while its source had some (none could be decoded, all
// lie before the start time, or none came before the time limit) and
// another stream of the outputs got something.
void RequirePicturesKept(TranscodeRun& run);

// Warns of every input stream with packets its decoder could not decode,
// and, unless the run was stopped or wrote nothing at all, of every sound
// output that got nothing of its source's sound.
void WarnOfLostContent(TranscodeRun& run, bool stopped);

}  // namespace ombrel
