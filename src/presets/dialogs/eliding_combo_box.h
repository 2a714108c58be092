// A drop-down list whose closed box ends a text too long for it with "…"
// instead of cutting it off, and shows the whole text as its tip.
#pragma once

#include <QComboBox>

namespace ombrel {

class ElidingComboBox : public QComboBox {
 public:
  explicit ElidingComboBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ombrel
