// One conversion by the engine, driven the way its component drives it.
#pragma once

#include "conversion_settings.h"

namespace ombrel::bench {

// Converts settings.input into settings.output with TCustomFFmpeg; raises
// std::runtime_error with the engine's message when it fails.
void ConvertWithEngine(const ConversionSettings& settings);

}  // namespace ombrel::bench
