#pragma once

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

#include "theme.h"

namespace zun::ui {

class AppState;

// One item of the context menu: a glyph and a text.
class ContextMenuItem : public QWidget {
  Q_OBJECT
 public:
  ContextMenuItem(const QString& glyph, QWidget* parent);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setColor(const QColor& color, const QColor& hover);
  QSize sizeHint() const override;

 signals:
  void triggered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString glyph_;
  QString text_;
  QColor color_;
  QColor hover_;
  bool hovered_ = false;
};

// The floating menu of an entry row, "编辑" and "删除", at the position the state gives.
class ContextMenu : public QWidget {
  Q_OBJECT
 public:
  ContextMenu(AppState& state, QWidget* parent);
  void setTheme(const Palette& palette);
  void retranslate();

  // The box without its shadow, in the parent's pixels.
  QRect boxGeometry() const;
  ContextMenuItem* editItem() const { return edit_; }
  ContextMenuItem* deleteItem() const { return delete_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow();
  void fitContents();

  AppState& state_;
  Palette palette_;
  ContextMenuItem* edit_;
  ContextMenuItem* delete_;
  QGraphicsOpacityEffect* opacity_;
  QPropertyAnimation fade_;
};

}  // namespace zun::ui
