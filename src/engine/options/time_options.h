// Options for times, stream maps and timestamp scales.
#pragma once

#include <cstdint>
#include <string>

#include "engine/options/option_state.h"

namespace ombrel::options {

// Zero or less changes nothing.
void SetRecordingTimeMs(OptionState& options, int64_t milliseconds);
// Durations and dates as text ("90", "1:30", "2026-12-15 10:00:00").
void SetRecordingTime(OptionState& options, const std::string& duration);
void SetStartTime(OptionState& options, const std::string& duration);
void SetInputTsOffset(OptionState& options, const std::string& duration);
void SetRecordTimestamp(OptionState& options, const std::string& date);
// "F.S[:SF.SS]" and "O:I".
void AddStreamMap(OptionState& options, const std::string& map);
void AddMetaDataMap(OptionState& options, const std::string& map);
// "S:factor" for stream S of the input opened next (inputCount inputs are
// open already).
void SetInputTimeScale(OptionState& options, int inputCount, const std::string& scale);

}  // namespace ombrel::options
