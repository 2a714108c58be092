// Converting the engine's opened inputs into its opened outputs.
#pragma once

#include "engine/engine_state.h"
#include "engine/transcode/main_loop.h"

namespace ombrel {

// Sets the run up (stream tables, mapping, codecs, headers), converts, and
// ends with drained encoders and written trailers. Returns how it ended:
// run to the end, stopped, or with an input that ended early. Raises
// FFMpegException with the message of the first failure; whatever the run
// opened is closed again either way.
RunOutcome RunTranscode(EngineState& engine);

}  // namespace ombrel
