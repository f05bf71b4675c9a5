#pragma once

#include <QComboBox>

namespace zun::ui {

// A drop-down list with a thin chevron of its own; the style's arrow does not follow the palette.
class SelectBox : public QComboBox {
  Q_OBJECT
 public:
  explicit SelectBox(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zun::ui
