// The baseline of the measurements: a minimal decode-scale-encode loop over
// the same libraries, encoders and settings as the engine's conversion.
#pragma once

#include "conversion_settings.h"

namespace ombrel::bench {

// Converts the first video and the first audio stream of settings.input
// into settings.output; raises BenchError when a step fails.
void ConvertWithBareLoop(const ConversionSettings& settings);

}  // namespace ombrel::bench
