// The pictures of an encoded output stream: synchronisation, conversion and
// encoding.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Prepares a decoded picture before any output sees it (deinterlacing,
// frame hooks).
void PreprocessVideoFrame(TranscodeRun& run, InputStreamState& input, AVFrame& picture);

// Encodes a decoded picture of the output's source, dropped or repeated to
// keep the frame rate; returns the bytes written.
int64_t OutputVideo(TranscodeRun& run, OutputStreamState& output, const AVFrame& picture);

}  // namespace ombrel
