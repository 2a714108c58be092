// What an engine tells whoever drives it. The driver implements this and
// hands it to the engine (TCustomFFmpeg::SetEvents); each call comes on the
// thread that runs the engine's operation, and the engine waits for it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/support/bgr_image.h"

namespace ombrel {

// One progress report of a conversion.
struct ProgressReport {
  int frameNumber = -1;           // frames of the first video output so far; -1 without video
  int framesPerSecond = -1;       // encoding speed; -1 without video
  int64_t currentDurationMs = 0;  // how far the output has got
  float quantizer = -1;           // of the last picture; -1 for a copied or no picture
  float bitrateKbps = 0;          // of the output so far, kbit/s
  int64_t currentSize = 0;        // bytes written
  int64_t totalDurationMs = -1;   // what the output will last; -1 when unknown
};

class EngineEvents {
 public:
  virtual ~EngineEvents() = default;

  // An engine message: level 0 error, 1 information, -1 the text of an
  // exception.
  virtual void OnLog(int level, const std::string& text) = 0;

  // Whether the driver takes progress reports; without, the engine writes
  // its progress as a text line into the log.
  virtual bool ReceivesProgress() const { return false; }
  virtual void OnProgress(const ProgressReport& /*report*/) {}

  // Frame hooks; time in microseconds of input time. What a handler raises
  // reaches the engine, which logs it.
  // Decides for each picture whether the hook modules see it; action holds
  // the previous picture's decision (a HookAction).
  virtual bool HasBeforeHook() const { return false; }
  virtual void OnBeforeHook(int64_t /*time*/, int& /*action*/) {}
  // Sees each picture as a bitmap it may paint on; update false leaves the
  // picture as it was, stop ends hooking after this picture.
  virtual bool HasCustomHook() const { return false; }
  virtual void OnCustomHook(Bgr24Image& /*bitmap*/, int /*frameNumber*/, int64_t /*time*/,
                            bool& /*update*/, bool& /*stop*/) {}
};

enum class HookAction { Continue = 0, Ignore = 1, Stop = 2 };

}  // namespace ombrel
