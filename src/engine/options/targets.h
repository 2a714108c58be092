// Disc and tape targets: VCD, SVCD, DVD and DV in PAL, NTSC and film norms.
#pragma once

#include <string>

#include "engine/options/option_context.h"

namespace ombrel::options {

// The television norms of the targets.
enum class TvNorm { Pal, Ntsc, Film };

// Option "target": "[pal-|ntsc-|film-]vcd|svcd|dvd|dv|dv50"; without a norm
// it is decided from the frame rate or the inputs, else NTSC.
void ParseTarget(OptionContext& context, const std::string& value);
// norm "pal", "ntsc", "film", or anything else to decide it (fallbackNorm
// when nothing decides).
void ApplyTarget(OptionContext& context, const std::string& target, const std::string& norm,
                 const std::string& fallbackNorm);

}  // namespace ombrel::options
