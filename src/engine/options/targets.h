// Disc and tape targets: VCD, SVCD, DVD and DV in PAL, NTSC and film norms.
#pragma once

#include <cstdint>
#include <optional>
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

// The video bit rates (bits/s) a disc target's players read: its "minrate"
// and "maxrate" (0 for none).
struct DiscVideoBitrates {
  int64_t least = 0;
  int64_t most = 0;
};
// Those of "vcd", "svcd" or "dvd"; none for another name.
std::optional<DiscVideoBitrates> DiscVideoBitratesOf(const std::string& target);

}  // namespace ombrel::options
