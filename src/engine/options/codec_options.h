// Options for codecs, bit rates and bitstream filters.
#pragma once

#include <string>

#include "engine/options/option_holders.h"
#include "engine/options/option_state.h"
#include "engine/support/engine_log.h"

namespace ombrel::options {

enum class StreamKind { Video, Audio, Subtitle };

// A codec name, or "copy" for stream copy; empty changes nothing. A later
// name does not undo an earlier "copy".
void SetCodecName(OptionState& options, StreamKind kind, const std::string& name);
// "b", "vb" or "ab" through the generic path; warns about values that look
// like kbit/s.
void SetBitrateOption(OptionState& options, OptionHolders& holders, const EngineLog& log,
                      const std::string& name, const std::string& value);
// "vbsf", "absf" or "sbsf": appends the filter to the chain waiting for the
// next stream of that kind.
void AddBitstreamFilter(OptionState& options, const std::string& optionName,
                        const std::string& value);

}  // namespace ombrel::options
