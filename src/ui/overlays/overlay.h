#pragma once

#include <QWidget>

#include "ui/look/palette.h"

namespace zun::ui {

// A modal layer inside the window: it dims the whole window with its rounded corners, takes every
// click, and holds a centred card with a title, a body and a footer.
class Overlay : public QWidget {
  Q_OBJECT
 public:
  Overlay(int cardWidth, QWidget* parent);
  void setTheme(const Palette& palette);
  QWidget* card() const { return card_; }
  bool isOpen() const { return isVisible(); }

 protected:
  void open();
  void close();
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A click on the dimmed area outside the card.
  virtual void outsideClicked() {}
  virtual void themeChanged() {}

  Palette palette_;
  QWidget* card_;
};

}  // namespace zun::ui
