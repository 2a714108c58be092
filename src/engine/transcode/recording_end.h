// Where the recording time (option "t") ends each output stream: encoded
// pictures fill the encoder's slots that start before it, encoded sound
// the samples before it, and copied packets are those that start before it.
#pragma once

#include <cstdint>

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Whether the run has a recording time.
bool HasRecordingTime(const TranscodeRun& run);

// Encoded pictures: how many more of the encoder's slots lie before the
// recording end (never below 0; a large number without a recording time).
int64_t PictureSlotsLeft(const TranscodeRun& run, const OutputStreamState& output);

// Encoded sound: how many more samples of the encoder's rate lie before the
// recording end, counting those queued for it already.
int64_t SamplesLeft(const TranscodeRun& run, const OutputStreamState& output, int64_t queued);

// Whether a time of the output (µs from its start) lies at or past the
// recording end.
bool PastRecordingEnd(const TranscodeRun& run, int64_t outputTime);

// Whether an encoded output of pictures or sound has everything the
// recording time lets it have (a copy says so itself, by its packets).
bool EncodedUpToRecordingEnd(const TranscodeRun& run, const OutputStreamState& output);

}  // namespace ombrel
