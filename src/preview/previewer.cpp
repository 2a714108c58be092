/*
 * Shows a task's pictures in a window that belongs to the main thread: ShowFrame hands each
 * picture to PaintFrame through Synchronize, and PaintFrame creates the window for the first one.
 * When the user closes the window, its callback sets closed_, the atomic flag that both threads
 * read; from then on no window is made again and ShowFrame answers false.
 */
#include "preview/previewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <functional>

#include "component/main_thread_queue.h"
#include "preview/preview_time_text.h"

namespace ombrel {

// The window itself: paints the last picture, moves when dragged anywhere,
// and tells its previewer when the user closes it.
class PreviewWidget : public QWidget {
 public:
  explicit PreviewWidget(std::function<void()> onClose)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                             Qt::WindowTitleHint),
        onClose_(std::move(onClose)) {
    // Qt deletes the widget after a close, which turns the previewer's QPointer null.
    setAttribute(Qt::WA_DeleteOnClose);
  }

  void SetPicture(QImage picture) {
    // Moving only on a size change leaves a window the user has dragged where it is.
    const bool resized = picture.size() != picture_.size();
    picture_ = std::move(picture);
    if (resized) {
      setFixedSize(picture_.size());
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
      }
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
      windowHandle()->startSystemMove();
    }
  }

  void closeEvent(QCloseEvent* event) override {
    onClose_();
    event->accept();
  }

 private:
  std::function<void()> onClose_;
  QImage picture_;
};

TPreviewer::~TPreviewer() {
  Synchronize([this] {
    if (window_) {
      // Closing it here is not the user's doing.
      delete window_.data();
    }
  });
}

QWidget* TPreviewer::Window() const { return window_.data(); }

bool TPreviewer::ShowFrame(const Bgr24Image& bitmap, int frameNumber, int64_t time) {
  if (closed_) return false;
  frameNumber_ = frameNumber;
  Synchronize([&] { PaintFrame(bitmap, time); });
  return !closed_;
}

void TPreviewer::PaintFrame(const Bgr24Image& bitmap, int64_t time) {
  // Checked again here, as the user may have closed the window between ShowFrame's test and this
  // call; without it a new window would open.
  if (closed_) return;
  if (!window_) {
    window_ = new PreviewWidget([this] { closed_ = true; });
  }
  // The bytes are the engine's, valid for this call only.
  const QImage picture(bitmap.bytes, bitmap.width, bitmap.height, bitmap.stride,
                       QImage::Format_BGR888);
  // QImage only wraps the given bytes, and the widget repaints later, so it needs its own copy.
  window_->SetPicture(picture.copy());
  window_->setWindowTitle(QString::fromStdString(PreviewTimeText(time)));
  if (!window_->isVisible()) window_->show();
}

void InstallPreviewWindows() {
  SetPreviewWindowMaker([] { return std::make_unique<TPreviewer>(); });
}

}  // namespace ombrel
