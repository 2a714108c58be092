// What the benchmark clip shows and sounds like: scrolling stripes under a
// drifting checkerboard with colours that keep changing and a bouncing box;
// a little melody on the left channel and a repeating sweep on the right.
// Everything is a function of the frame or sample number, so the clip comes
// out the same on every run.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace ombrel::bench {

// Draws picture number frameIndex into a writable yuv420p frame.
void DrawClipPicture(AVFrame& frame, int frameIndex);

// Fills a writable planar float stereo frame with the sound from sample
// firstSample on.
void FillClipSound(AVFrame& frame, int64_t firstSample);

}  // namespace ombrel::bench
