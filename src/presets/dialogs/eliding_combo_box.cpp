/*
 * Draws the frame and arrow first and then the label from the same option, with just that option's
 * text shortened, so the list entry itself stays whole.
 */
#include "presets/dialogs/eliding_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace ombrel {

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect textArea =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // A field 100 pixels wide leaves the text 98; a text that fits is unchanged.
  option.currentText =
      fontMetrics().elidedText(option.currentText, Qt::ElideRight, textArea.width() - 2);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace ombrel
