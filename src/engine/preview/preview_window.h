// The window that shows what a task encodes. The engine knows it only by
// this interface; the program installs the maker of real windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/support/bgr_image.h"

namespace ombrel {

class PreviewWindow {
 public:
  virtual ~PreviewWindow() = default;
  // Shows bitmap (valid for the call only) with the picture's time in
  // microseconds (the libraries' no-time value: none); false once the user
  // has closed the window. Called on the task's thread.
  virtual bool ShowFrame(const Bgr24Image& bitmap, int frameNumber, int64_t time) = 0;
};

using PreviewWindowMaker = std::function<std::unique_ptr<PreviewWindow>()>;

// Process-wide; without a maker nothing is previewed.
void SetPreviewWindowMaker(PreviewWindowMaker maker);
std::unique_ptr<PreviewWindow> MakePreviewWindow();

// Held while an engine's preview switch is read or written.
std::mutex& PreviewLock();

}  // namespace ombrel
