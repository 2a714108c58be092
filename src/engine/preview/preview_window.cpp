/*
 * Keeps the installed window maker under one mutex and hands out a separate one for the preview
 * switches.
 */
#include "engine/preview/preview_window.h"

namespace ombrel {
namespace {

std::mutex makerMutex;
PreviewWindowMaker windowMaker;

}  // namespace

void SetPreviewWindowMaker(PreviewWindowMaker maker) {
  std::lock_guard lock(makerMutex);
  windowMaker = std::move(maker);
}

std::unique_ptr<PreviewWindow> MakePreviewWindow() {
  PreviewWindowMaker maker;
  {
    std::lock_guard lock(makerMutex);
    // Copied so that the maker runs unlocked and may itself install another.
    maker = windowMaker;
  }
  return maker ? maker() : nullptr;
}

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace ombrel
