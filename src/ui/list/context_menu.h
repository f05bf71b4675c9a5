#pragma once

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include "ui/look/theme.h"

namespace zun::ui {

class AppState;

// One item of the context menu: it shows an action, its glyph and text, and a click triggers it,
// as Enter or Space do while it has the keys.
class ContextMenuItem : public QWidget {
  Q_OBJECT
 public:
  ContextMenuItem(QAction* action, QWidget* parent);
  QAction* action() const { return action_; }
  const QString& text() const { return text_; }
  void setColor(const QColor& color, const QColor& hover);
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();
  void activate();

  QAction* action_;
  QString glyph_;
  QString text_;
  QColor color_;
  QColor hover_;
  bool hovered_ = false;
};

// The floating menu of an entry row, "编辑" and "删除", at the position the state gives, moved
// back by its own size where it would leave its parent. Each item shows one of the given actions
// and is named after it with "Item" after it ("editItem"). Opened from the entry list's keys it
// takes them: Up and Down move between its items, Enter or Space chooses one, Escape closes it,
// and the keys go back to the list.
class ContextMenu : public QWidget {
  Q_OBJECT
 public:
  ContextMenu(AppState& state, const QList<QAction*>& actions, QWidget* parent);
  void setTheme(const Palette& palette);
  void retranslate();

  // The box without its shadow, in the parent's pixels.
  QRect boxGeometry() const;
  // Moves the keys `step` items on, round the ends.
  void moveFocus(ContextMenuItem* from, int step);
  // Gives the keys back to where they were when the menu took them.
  void returnFocus();
  // Closes the menu from its keys.
  void dismiss();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow();
  void fitContents();

  AppState& state_;
  Palette palette_;
  QList<ContextMenuItem*> items_;
  QGraphicsOpacityEffect* opacity_;
  QPropertyAnimation fade_;
  QPointer<QWidget> returnFocus_;
};

}  // namespace zun::ui
