/*
 * Thins the encoded pictures to one per interval, converts each to a bitmap and passes it to a
 * window made on demand. Flag reads and writes go through short locked helpers, so the lock is
 * free again before any conversion or window call. The first failure clears the engine's preview
 * flag, and later calls then return early.
 */
#include "engine/preview/preview.h"

#include "binding/media_libraries.h"
#include "engine/engine_state.h"

namespace ombrel {
namespace {

bool PreviewOn(const EngineState& engine) {
  std::lock_guard lock(PreviewLock());
  return (engine.engineFlags & kPreviewFlag) != 0;
}

void TurnPreviewOff(EngineState& engine) {
  std::lock_guard lock(PreviewLock());
  // Clears this bit alone: flags 3 become 2, so EngineFlagsSet can stay true.
  engine.engineFlags &= ~kPreviewFlag;
}

}  // namespace

bool EngineFlagsSet(const EngineState& engine) {
  std::lock_guard lock(PreviewLock());
  return engine.engineFlags != 0;
}

void ShowPreview(PreviewState& preview, EngineState& engine, const AVFrame& picture,
                 const AVCodecContext& encoder, int frameNumber) {
  if (!PreviewOn(engine)) {
    preview.window.reset();  // turned off, perhaps by the component
    return;
  }
  const int64_t now = lav::av_gettime();
  // A picture exactly one interval after the last is still skipped; skipped pictures are not kept
  // for later.
  if (now - preview.lastPreviewTime <= preview.interval) return;
  preview.lastPreviewTime = now;
  bool shown = preview.converter.PictureToBitmap(picture);
  if (shown) {
    if (!preview.window) preview.window = MakePreviewWindow();
    const int64_t time = picture.pts == AV_NOPTS_VALUE
                             ? AV_NOPTS_VALUE
                             : lav::av_rescale_q(picture.pts, encoder.time_base, AV_TIME_BASE_Q);
    // The preview lock is not held while the window waits for the main thread.
    shown =
        preview.window && preview.window->ShowFrame(preview.converter.Bitmap(), frameNumber, time);
  }
  if (!shown) {
    TurnPreviewOff(engine);
    preview.window.reset();
  }
}

}  // namespace ombrel
