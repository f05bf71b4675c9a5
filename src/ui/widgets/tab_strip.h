#pragma once

#include <QStringList>
#include <QWidget>

#include "ui/look/theme.h"

namespace zun::ui {

// The row of tab titles under the settings header; the active title is drawn in the accent colour
// with a bar under it. A tab bar for the keys too: it takes the focus, and Left, Right, Home and
// End choose a tab as a click on its title does.
class TabStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TabStrip(QWidget* parent);
  void setTitles(const QStringList& titles);
  const QStringList& titles() const { return titles_; }
  void setCurrent(int index);
  int current() const { return current_; }
  QRect tabRect(int index) const;
  void setTheme(const Palette& palette);
  QSize sizeHint() const override;

 signals:
  // A click on a title, or a key that chose the tab.
  void tabClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int tabAt(QPoint point) const;

  QStringList titles_;
  int current_ = 0;
  int hovered_ = -1;
  Palette palette_;
};

}  // namespace zun::ui
