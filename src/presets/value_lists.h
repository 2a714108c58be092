// The values the output format dialog offers, each the exact text shown and
// stored in the settings file.
#pragma once

#include <string>
#include <vector>

namespace ombrel {

// The entry of the frame-size and frame-rate lists that keeps the source's.
inline constexpr const char* kSameAsSource = "Same as source file";
// The first entry of the video bit-rate list: no bit rate, a constant
// quality suited to the codec (for the codecs that have one).
inline constexpr const char* kConstantQuality = "Auto (constant quality)";
// The first entry of the audio bit-rate list: a variable bit rate at a
// quality suited to the codec (for the codecs that have one).
inline constexpr const char* kVariableBitrate = "Auto (VBR)";

const std::vector<std::string>& FrameSizeList();
const std::vector<std::string>& VideoBitrateList();  // kbit/s
const std::vector<std::string>& FrameRateList();
const std::vector<std::string>& AudioBitrateList();  // kbit/s
const std::vector<std::string>& SampleRateList();    // Hz
const std::vector<std::string>& ChannelList();       // "Mono", "Stereo"

}  // namespace ombrel
