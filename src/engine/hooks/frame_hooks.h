// The frame hooks' turn on each decoded picture: the custom hook, or the
// hook modules with the decision of the before-hook or the time ranges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine_events.h"
#include "engine/hooks/rgb_converter.h"

extern "C" {
struct AVFrame;
}

namespace ombrel {

class TranscodeRun;

// What the hooks remember from picture to picture during one conversion.
struct FrameHookState {
  HookAction action = HookAction::Continue;
  size_t rangeIndex = 0;        // the range that matched last
  bool modulesStopped = false;  // the modules see no more pictures
  bool customStopped = false;   // the custom hook sees no more pictures
  int frameCounter = 0;         // decoded pictures so far
  RgbConverter converter;
};

// Counts the picture and gives the hooks their turn on it; picture must be
// writable when a hook may change it (HooksWrite).
void RunFrameHooks(TranscodeRun& run, AVFrame& picture, int64_t time);
// Whether the hooks may change the next picture.
bool HooksWrite(const TranscodeRun& run);

}  // namespace ombrel
