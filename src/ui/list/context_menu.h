#pragma once

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QList>
#include <QPropertyAnimation>
#include <QWidget>

#include "ui/look/theme.h"

namespace zun::ui {

class AppState;

// One item of the context menu: it shows an action, its glyph and text, and a click triggers it.
class ContextMenuItem : public QWidget {
  Q_OBJECT
 public:
  ContextMenuItem(QAction* action, QWidget* parent);
  QAction* action() const { return action_; }
  const QString& text() const { return text_; }
  void setColor(const QColor& color, const QColor& hover);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();

  QAction* action_;
  QString glyph_;
  QString text_;
  QColor color_;
  QColor hover_;
  bool hovered_ = false;
};

// The floating menu of an entry row, "编辑" and "删除", at the position the state gives, moved
// back by its own size where it would leave its parent. Each item shows one of the given actions
// and is named after it with "Item" after it ("editItem").
class ContextMenu : public QWidget {
  Q_OBJECT
 public:
  ContextMenu(AppState& state, const QList<QAction*>& actions, QWidget* parent);
  void setTheme(const Palette& palette);
  void retranslate();

  // The box without its shadow, in the parent's pixels.
  QRect boxGeometry() const;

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
};

}  // namespace zun::ui
