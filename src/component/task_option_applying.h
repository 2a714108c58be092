// Turns the two option records of a task into engine settings.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/hooks/hook_time_ranges.h"
#include "records/task_options.h"

namespace ombrel {

class TCustomFFmpeg;

// ExtOptions, the forced format, the start position and the program. Raises
// FFMpegException as the engine's setters do.
void ApplyInputOptions(TCustomFFmpeg& engine, const TInputOptions& options);

// ExtOptions first, then every field whose value says it applies, in record
// order, then the target preset, then UserOptions, which win over all of
// them. Hooks are the caller's. Raises as above.
void ApplyOutputOptions(TCustomFFmpeg& engine, const TOutputOptions& options);

// The disc target the record's TargetType names ("vcd", "svcd", "dvd");
// none for another value.
const char* TargetKindOf(const TOutputOptions& options);

// Whether a line of the record's UserOptions gives the option.
bool UserOptionsName(const TOutputOptions& options, const char* option);

// A local date-time (days since 30 Dec 1899) as seconds since 1970 UTC, with
// the time zone's offset at that date, daylight saving included.
int64_t TimestampSeconds(double localDays);
// The record's Timestamp as the engine takes it: 0 is the current time.
int64_t TimestampSecondsFor(double timestamp, std::time_t now);

// A colour of the record as red in the lowest byte, green, blue.
int PadColorRgb(TColor color);

// "0-1000, 5000-6000": milliseconds to microsecond ranges in text order. A
// number that cannot be read counts as -1 ms; items without "-", or whose end
// is negative or before their start, are dropped.
std::vector<HookTimeRange> ParseHookRanges(const std::string& text);

}  // namespace ombrel
