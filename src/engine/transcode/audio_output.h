// The sound of an encoded output stream: conversion, timing and encoding.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Converts a decoded sound frame of the output's source for its encoder,
// keeps it in step with the sync stream and encodes it in frames of the
// encoder's size.
void OutputAudio(TranscodeRun& run, OutputStreamState& output, const AVFrame& frame);

// At the end of the input: encodes what the queue still holds (as a shorter
// last frame where the encoder takes one).
void FlushAudioQueue(TranscodeRun& run, OutputStreamState& output);

}  // namespace ombrel
