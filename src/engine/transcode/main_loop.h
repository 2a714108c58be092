// The conversion proper: packets read, in step, until the inputs end, a
// limit is reached or a stop is asked for; then the drain and the trailers.
#pragma once

#include <string>

#include "engine/transcode/transcode_run.h"

namespace ombrel {

struct RunOutcome {
  bool finished = false;  // ran to its end: not stopped, the input whole
  // Why the input ended before its time ("input ended early at ..."); the
  // output holds what came before. Empty otherwise.
  std::string incompleteReason;
};

// Reads and converts until the end. Raises FFMpegException for a failure: a
// decoding error with option "xerror", a failed write, an input that gave
// nothing to write.
RunOutcome RunMainLoop(TranscodeRun& run);

}  // namespace ombrel
