// Handing frames to an output stream's encoder and writing what it makes.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// "Video encoding failed", "Audio encoding failed" or "Subtitle encoding
// failed", as the output's kind says.
std::string EncodingFailedText(const OutputStreamState& output);

// Encodes frame (none: the end of the stream, which drains the encoder,
// unless it was never given a frame) and writes every packet the encoder
// gives, counting their bytes and saving the encoder's first-pass
// statistics. Returns the bytes written. Any failure of the encoder raises
// FFMpegException.
int64_t EncodeAndWrite(TranscodeRun& run, OutputStreamState& output, const AVFrame* frame);

// At the end of an input: drains the encoders of every output stream fed by
// the input stream istIndex.
void DrainEncoders(TranscodeRun& run, int istIndex);

}  // namespace ombrel
