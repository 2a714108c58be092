// Options the engine does not know by name go to the libraries' own option
// tables, through the option holders; the recorded ones are later copied into
// the real decoders, encoders and containers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/options/option_holders.h"
#include "engine/options/option_state.h"

namespace ombrel::options {

// Option flag masks for ApplyRecordedOptions.
inline constexpr int kEncodingOptions = AV_OPT_FLAG_ENCODING_PARAM;
inline constexpr int kDecodingOptions = AV_OPT_FLAG_DECODING_PARAM;

// Writes the option into the holders that know it and records its library
// name; true when one took it. A name no holder knows is kept for the
// private options of the encoders and muxers chosen later; one for reading
// inputs alone waits for the next input (inputOptionsWaiting). Raises
// FFMpegException naming the option for an empty value, a value the
// option does not take, and a name no holder, encoder or muxer knows.
bool SetGenericOption(OptionState& options, OptionHolders& holders, const std::string& name,
                      const std::string& value);

// The option of that name the holders know (the codecs', the container's,
// the scaler's, or a codec's behind a media prefix: "vprofile"), or none.
const AVOption* HoldersOption(const OptionHolders& holders, const std::string& name);

// Whether the library option of that name was recorded.
bool OptionWasSet(const OptionState& options, std::string_view name);

// Copies the recorded options whose flags hold every bit of flagMask from
// holder into target (both library objects with options).
void ApplyRecordedOptions(const OptionState& options, void* target, void* holder, int flagMask);

}  // namespace ombrel::options
