// What an engine tells whoever drives it. The driver implements this and
// hands it to the engine (TCustomFFmpeg::SetEvents); each call comes on the
// thread that runs the engine's operation, and the engine waits for it.
#pragma once

#include <string>

namespace ombrel {

class EngineEvents {
 public:
  virtual ~EngineEvents() = default;

  // An engine message: level 0 error, 1 information, -1 the text of an
  // exception.
  virtual void OnLog(int level, const std::string& text) = 0;
};

}  // namespace ombrel
