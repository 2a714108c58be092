// Interlaced pictures that do not say so: two fields from different moments
// woven into each picture, coded as whole pictures and marked progressive
// (a careless copy of a TV recording). The first pictures of such a stream
// are looked at, as libavfilter's idet does, and once one shows the combs of
// woven fields the stream is deinterlaced from that picture on.
#pragma once

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// How many of a stream's first pictures are looked at.
inline constexpr int kPicturesLookedAtForFields = 5;

// Whether every output of the run encodes whole pictures: none is coded
// interlaced (flags +ildct or +ilme), which keeps the fields.
bool OutputsTakeWholePictures(const TranscodeRun& run);

// Looks at one of the input's first pictures, before its picture filters;
// gives the input a deinterlacer when the picture's fields are woven.
void LookForWovenFields(TranscodeRun& run, InputStreamState& input, const AVFrame& picture);

}  // namespace ombrel
