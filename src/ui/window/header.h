#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/look/theme.h"

namespace zun::ui {

class AppState;
class WindowActions;

// One of the round window buttons: a coloured disc with a small glyph that grows a little under
// the pointer and shrinks while pressed.
class WindowButton : public QAbstractButton {
  Q_OBJECT
 public:
  WindowButton(const QString& glyph, QColor fill, QColor hoverFill, QWidget* parent);
  QSize sizeHint() const override { return {17, 17}; }
  qreal scale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void animateTo(qreal scale, qreal opacity);

  QString glyph_;
  QColor fill_;
  QColor hoverFill_;
  bool hovered_ = false;
  qreal scale_ = 1.0;
  qreal opacity_ = 1.0;
  QVariantAnimation animation_;
};

// A header tool: a glyph in the text colour with a dark tip above it. Showing an action, it takes
// the action's glyph, text (as its tip) and enabled state, and a click triggers the action.
class ToolIcon : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToolIcon(QWidget* parent);
  QSize sizeHint() const override { return {20, 20}; }
  void setAction(QAction* action);
  QAction* action() const { return action_; }
  void setColor(const QColor& color);
  const QString& tip() const { return tip_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QAction* action_ = nullptr;
  QString glyph_;
  QColor color_;
  QString tip_;
  QLabel* tipLabel_ = nullptr;
};

// A one-line label that asks for no width of its own: it takes what the layout can spare and cuts
// its text with an ellipsis to fit, so a long text never widens the window.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent);
  QSize minimumSizeHint() const override;
  // The text as drawn at the present width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The header bar: window buttons, the selected item's title and tag, and the tools, which show the
// window's actions placed in the header (add and settings), each named after its action with
// "Icon" after it ("addIcon"). Its free space moves the window; a double click there toggles
// maximised.
class Header : public QWidget {
  Q_OBJECT
 public:
  Header(AppState& state, const WindowActions& actions, QWidget* parent);
  void setTheme(const Palette& palette);
  void retranslate();

  WindowButton* closeButton() const { return close_; }
  WindowButton* maximizeButton() const { return maximize_; }
  ElidedLabel* titleLabel() const { return title_; }
  QLabel* tagLabel() const { return tag_; }
  // Shown while the hosts file is behind the entries; a click writes it again.
  QPushButton* behindMark() const { return behind_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void refreshBehind();
  void toggleMaximized();

  AppState& state_;
  Palette palette_;
  WindowButton* close_;
  WindowButton* minimize_;
  WindowButton* maximize_;
  ElidedLabel* title_;
  QLabel* tag_;
  QPushButton* behind_;
  QList<ToolIcon*> tools_;
  // A press on the free area, until it turns into a move or a click.
  bool pressed_ = false;
  bool moving_ = false;
  QPoint pressedAt_;
  QPoint windowAt_;
  // Maximised by the window itself, where no window manager answered; the size to go back to.
  bool ownMaximized_ = false;
  QRect normalGeometry_;
};

}  // namespace zun::ui
