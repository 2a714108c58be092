// How the inputs of a run ended: at their end, or early (a read error, or
// the end of the data well before the time the file says it lasts), and
// what the time a file says it lasts is worth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Where the file says it ends, in the run's time (µs): its start and
// duration moved by timeOffset; kNoTime when it does not say, or only
// guesses from its size and bit rate.
int64_t StatedEnd(const AVFormatContext& file, int64_t timeOffset);

// Where an AVI says it ends by its header's count of pictures, in the run's
// time (µs): the header is written when the file is finished, while the
// index at its end goes with a cut, and without it the reader counts only
// the pictures it finds. kNoTime for other files and AVIs without a count.
int64_t CountedEnd(const AVFormatContext& file, int64_t timeOffset);

// Why the run's input ended early, as the user reads it ("input ended early
// at 0:06.6 of 0:08.3"); empty when every input came to its end.
std::string EarlyEndReason(const TranscodeRun& run);

// The duration (ms) progress counts to: what the options and the inputs
// say, unless what has been read so far shows it to be far off (a header
// claiming hours for seconds of data); then an estimate from the part of
// the input read so far. -1 when unknown.
int64_t ProgressTotalMs(const TranscodeRun& run, double outputSeconds);

}  // namespace ombrel
