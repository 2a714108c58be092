// Sound a player passes on as it is (AC-3 to a receiver): copied instead of
// encoded when the source has it.
#pragma once

#include "records/task_options.h"

namespace ombrel {

class TCustomFFmpeg;

// When the first sound stream of the engine's first input is of a codec the
// record's AudioPassThrough names, the sound is copied: on an engine whose
// output options are applied and whose output is not opened yet.
void ApplySoundPassThrough(TCustomFFmpeg& engine, const TOutputOptions& output);

}  // namespace ombrel
