// A grey text label with a hand cursor that reports a click with the left
// button: the window's "File", "Actions", "Options" and "Help".
#pragma once

#include <QLabel>

namespace ombrel {

class MenuLabel : public QLabel {
  Q_OBJECT

 public:
  MenuLabel(const QString& text, QWidget* parent);

  // Where a menu opened by this label appears: its left edge, 2 pixels
  // below its bottom edge, in screen coordinates.
  QPoint MenuPosition() const;

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace ombrel
