/*
 * Gives each decoded picture to the custom hook or, when none is active, to the hook modules.
 * RunFrameHooks counts the picture, picks the kind of hook and, for modules, lets the before-hook
 * or the time ranges decide first. The decision and the stop flags live in run.hooks and carry
 * over to the next picture; nothing here clears a stop flag. HooksWrite applies the same activity
 * tests, so it can be asked before the picture is handed over.
 */
#include "engine/hooks/frame_hooks.h"

#include <exception>
#include <string>

#include "binding/media_libraries.h"
#include "engine/transcode/transcode_run.h"

namespace ombrel {
namespace {

bool CustomHookActive(const TranscodeRun& run) {
  return !run.hooks.customStopped && run.engine.events != nullptr &&
         run.engine.events->HasCustomHook();
}

bool ModulesActive(const TranscodeRun& run) {
  return run.options.usingVideoHooks && !run.hooks.modulesStopped;
}

// The flag is what lasts: ModulesActive tests it alone, while action is decided anew for later
// pictures.
void StopModules(FrameHookState& hooks) {
  hooks.action = HookAction::Stop;
  hooks.modulesStopped = true;
}

// The handler sees the previous picture's decision and may change it.
void AskBeforeHook(TranscodeRun& run, int64_t time) {
  FrameHookState& hooks = run.hooks;
  int action = static_cast<int>(hooks.action);
  try {
    run.engine.events->OnBeforeHook(time, action);
    // The handler may return any number, so one outside 0 to 2 is taken as Stop before it can
    // become an invalid HookAction.
    hooks.action = action >= 0 && action <= 2 ? static_cast<HookAction>(action) : HookAction::Stop;
  } catch (const std::exception& error) {
    run.log.Write(0, std::string("Error occurs OnBeforeHook: ") + error.what());
    hooks.action = HookAction::Stop;
  }
  if (hooks.action == HookAction::Stop) StopModules(hooks);
}

// Ranges are ordered by end; the search starts at the one that matched last.
void MatchTimeRanges(TranscodeRun& run, int64_t time) {
  FrameHookState& hooks = run.hooks;
  const std::vector<HookTimeRange>& ranges = run.engine.hookRanges;
  hooks.action = HookAction::Ignore;
  // Earlier ranges are not searched again, which relies on time moving forward. With ranges 0-10
  // and 20-30, time 5 matches the first, 15 is ignored, 25 matches the second and 31 stops the
  // modules.
  for (size_t i = hooks.rangeIndex; i < ranges.size(); ++i) {
    if (ranges[i].start <= time && time <= ranges[i].end) {
      hooks.rangeIndex = i;
      hooks.action = HookAction::Continue;
      return;
    }
    if (i + 1 == ranges.size() && ranges[i].end < time) StopModules(hooks);
  }
}

// With neither a before-hook nor ranges, action keeps its initial Continue and the modules see
// every picture.
void DecideHookAction(TranscodeRun& run, int64_t time) {
  if (run.engine.events != nullptr && run.engine.events->HasBeforeHook()) {
    AskBeforeHook(run, time);
  } else if (!run.engine.hookRanges.empty()) {
    MatchTimeRanges(run, time);
  }
}

void RunCustomHook(TranscodeRun& run, AVFrame& picture, int64_t time) {
  FrameHookState& hooks = run.hooks;
  bool stop = !hooks.converter.PictureToBitmap(picture);
  if (stop) run.log.Write(0, "Cannot initialize the toRGB conversion context");
  // Changes are written back unless the handler clears update.
  bool update = !stop;
  if (!stop) {
    try {
      run.engine.events->OnCustomHook(hooks.converter.Bitmap(), hooks.frameCounter, time, update,
                                      stop);
    } catch (const std::exception& error) {
      run.log.Write(0, std::string("Error occurs OnCustomHook: ") + error.what());
      // An exception drops the changes to this bitmap but does not by itself stop the hook.
      update = false;
    }
  }
  // This runs even when the handler asked to stop, so its last changes still reach the picture.
  if (update && !hooks.converter.BitmapToPicture(picture)) {
    run.log.Write(0, "Cannot initialize the fromRGB conversion context");
    stop = true;
  }
  if (stop) {
    // No hook of either kind runs again in this task.
    hooks.customStopped = true;
    StopModules(hooks);
  }
}

void ProcessModules(TranscodeRun& run, AVFrame& picture, int64_t time) {
  // Only the pointers and line sizes are copied, so modules write straight into the picture's own
  // planes.
  OmbrelHookPicture planes{};
  for (int i = 0; i < 4; ++i) {
    planes.data[i] = picture.data[i];
    planes.linesize[i] = picture.linesize[i];
  }
  run.engine.hookModules.Process(&planes, picture.format, picture.width, picture.height, time);
}

}  // namespace

bool HooksWrite(const TranscodeRun& run) { return CustomHookActive(run) || ModulesActive(run); }

void RunFrameHooks(TranscodeRun& run, AVFrame& picture, int64_t time) {
  FrameHookState& hooks = run.hooks;
  ++hooks.frameCounter;
  if (CustomHookActive(run)) return RunCustomHook(run, picture, time);
  if (!ModulesActive(run)) return;
  DecideHookAction(run, time);
  if (hooks.action == HookAction::Continue && !hooks.modulesStopped) {
    ProcessModules(run, picture, time);
  }
}

}  // namespace ombrel
