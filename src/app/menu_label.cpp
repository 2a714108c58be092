/*
 * Makes a plain label act as a menu opener: releasing the left button inside it emits Clicked, and
 * MenuPosition tells the listener where to open the menu.
 */
#include "app/menu_label.h"

#include <QMouseEvent>

namespace ombrel {
namespace {

constexpr int kMenuGap = 2;
const QColor kLabelGrey(0x80, 0x80, 0x80);

}  // namespace

MenuLabel::MenuLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  QPalette grey = palette();
  grey.setColor(QPalette::WindowText, kLabelGrey);
  setPalette(grey);
  adjustSize();
}

QPoint MenuLabel::MenuPosition() const { return mapToGlobal(QPoint(0, height() + kMenuGap)); }

void MenuLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press that is dragged off the label and released outside does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked();
  }
}

}  // namespace ombrel
