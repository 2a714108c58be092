// Converting the engine's opened inputs into its opened outputs.
#pragma once

#include "engine/engine_state.h"

namespace ombrel {

// Sets the run up (stream tables, mapping, codecs, headers), converts, and
// ends with drained encoders and written trailers. Returns whether it ran to
// the end (false when stopped). Raises FFMpegException with the message of
// the first failure; whatever the run opened is closed again either way.
bool RunTranscode(EngineState& engine);

}  // namespace ombrel
