/*
 * Declares a child widget that holds the shared application state by reference and overrides Qt's
 * paint, mouse, change and event-filter handlers, so it draws itself and can also watch events of
 * other objects.
 */
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "theme.h"

namespace zun::ui {

class AppState;

// The settings drawer, sliding in from the right.
class Setting : public QWidget {
  Q_OBJECT
 public:
  Setting(AppState& state, QWidget* parent);
  void onSetVisible(bool visible);
  void setTheme(const Palette& palette);
  void retranslate();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Held by reference, so the state must outlive this widget.
  AppState& state_;
  Palette palette_;
  QWidget* drawer_;
  QLabel* heading_;
  QPushButton* export_;
  QPushButton* close_;
};

}  // namespace zun::ui
