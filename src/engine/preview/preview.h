// Hands encoded pictures to the task's preview window, at most one every
// 100 ms, while the engine's preview switch is on.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/hooks/rgb_converter.h"
#include "engine/preview/preview_window.h"

extern "C" {
struct AVFrame;
struct AVCodecContext;
}

namespace ombrel {

struct EngineState;

struct PreviewState {
  RgbConverter converter;
  // Made on the first previewed picture; destroyed on the task's own
  // thread, never while it shows a picture.
  std::unique_ptr<PreviewWindow> window;
  int64_t lastPreviewTime = 0;  // clock, µs
  int64_t interval = 100000;    // µs between two previews
};

inline constexpr uint32_t kPreviewFlag = 1;

// Whether any of the engine's flags is set (read under the preview lock).
bool EngineFlagsSet(const EngineState& engine);

// picture: as given to encoder, its pts in the encoder's time base; engine:
// whose preview switch decides.
void ShowPreview(PreviewState& preview, EngineState& engine, const AVFrame& picture,
                 const AVCodecContext& encoder, int frameNumber);

}  // namespace ombrel
