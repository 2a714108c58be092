// The preview window of one task: a small tool window on top of the others,
// centred, as large as the picture, with the picture's time as its caption,
// moved by dragging anywhere in it. It lives on the main thread; pictures
// come from the task's thread, which waits while one is painted.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

#include "engine/preview/preview_window.h"

namespace ombrel {

class PreviewWidget;

class TPreviewer : public PreviewWindow {
 public:
  TPreviewer() = default;
  // Closes the window on the main thread.
  ~TPreviewer() override;

  bool ShowFrame(const Bgr24Image& bitmap, int frameNumber, int64_t time) override;

  bool Closed() const { return closed_.load(); }
  // The window, for the main thread; none before the first picture and
  // after it was closed.
  QWidget* Window() const;

 private:
  void PaintFrame(const Bgr24Image& bitmap, int64_t time);

  std::atomic<bool> closed_{false};
  QPointer<PreviewWidget> window_;
  int frameNumber_ = 0;
};

// Makes the engine preview through TPreviewer windows.
void InstallPreviewWindows();

}  // namespace ombrel
