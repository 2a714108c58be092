// How the inputs of a run ended: at their end, or early (a read error, the
// end of the data well before the time the file says it lasts, a stream
// that ends well before its own stated end, a file that holds less data
// than its header counts), and what the time a file says it lasts is worth.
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

// Notes where a stream of file says it ends, in the run's time (µs), when
// it says so itself: the length an AVI, MP4 or RealMedia header gives it,
// or an AVI's count of its pictures (pictures and sound only). The offset
// moves its times as the file's; timeScale (option "itsscale", 0: none)
// multiplies them.
void TakeStatedEnd(InputStreamState& input, const AVFormatContext& file, int64_t timeOffset,
                   double timeScale);

// Why the run's input ended early, as the user reads it ("input ended early
// at 0:06.6 of 0:08.3", "input ended early at 0:01.2 of 0:08.0 (its
// pictures, stream #0.0)"); empty when every input came to its end.
std::string EarlyEndReason(const TranscodeRun& run);

// The duration (ms) progress counts to: what the options and the inputs
// say, unless what has been read so far shows it to be far off (a header
// claiming hours for seconds of data); then an estimate from the part of
// the input read so far. -1 when unknown.
int64_t ProgressTotalMs(const TranscodeRun& run, double outputSeconds);

}  // namespace ombrel
