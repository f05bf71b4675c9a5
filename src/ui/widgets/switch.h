#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

namespace zun::ui {

// An on/off switch: a rounded track in the accent colour when on, the border colour when off.
// Clicks and right-clicks on it go no further. Tab reaches it and Space switches it.
class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 20}; }
  void setColors(const QColor& on, const QColor& off);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Moves the knob to the checked state, gliding while the switch is shown.
  void follow(bool checked);

  QColor on_;
  QColor off_;
  qreal position_ = 0.0;  // 0 off .. 1 on, while the knob glides
  QVariantAnimation animation_;
};

}  // namespace zun::ui
