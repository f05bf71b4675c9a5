/*
 * Draws a row of titles and turns left clicks and keys into tabClicked(). Neither changes the
 * current tab here: the highlight moves once setCurrent() is called. Painting, hit testing and the
 * size hint share the geometry of tabRect(), which measures the titles in the widget's font.
 */
#include "ui/widgets/tab_strip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/look/focus_ring.h"
#include "ui/look/readable_colors.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {
namespace {

constexpr int kTabHeight = 40;
constexpr int kTabPadding = 20;

}  // namespace

TabStrip::TabStrip(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events would come only while a button is held and hovering would light
  // no title.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kTabHeight);
  setObjectName(QStringLiteral("tabStrip"));
  setFocusPolicy(Qt::TabFocus);
  setFont(pixelFont(font(), 14, 500));
}

void TabStrip::setTitles(const QStringList& titles) {
  titles_ = titles;
  updateGeometry();
  update();
}

void TabStrip::setCurrent(int index) {
  // The index is not checked against the titles; one outside them leaves no title marked as
  // current.
  if (current_ == index) return;
  current_ = index;
  update();
}

void TabStrip::setTheme(const Palette& palette) {
  palette_ = palette;
  update();
}

// The first title has no space on its left and the last none on its right.
QRect TabStrip::tabRect(int index) const {
  const QFontMetrics metrics(font());
  int x = 0;
  for (int i = 0; i < titles_.size(); ++i) {
    const int left = i == 0 ? 0 : kTabPadding;
    const int right = i == titles_.size() - 1 ? 0 : kTabPadding;
    // Titles 50, 60 and 40 px wide give tabs of 70, 100 and 60 px, starting at 0, 70 and 170.
    const int w = left + metrics.horizontalAdvance(titles_[i]) + right;
    if (i == index) return QRect(x, 0, w, kTabHeight);
    x += w;
  }
  return {};
}

QSize TabStrip::sizeHint() const {
  // QRect::right() is one less than the true edge, hence the + 1. With no titles the rectangle is
  // null, its right() is -1 and the width comes out as 0.
  return {tabRect(int(titles_.size()) - 1).right() + 1, kTabHeight};
}

int TabStrip::tabAt(QPoint point) const {
  for (int i = 0; i < titles_.size(); ++i) {
    if (tabRect(i).contains(point)) return i;
  }
  return -1;
}

void TabStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - 2, width(), 2), palette_.border);
  const QFontMetrics metrics(font());
  for (int i = 0; i < titles_.size(); ++i) {
    const QRect r = tabRect(i);
    const bool lit = i == current_ || i == hovered_;
    painter.setPen(lit ? readableOn(palette_.accent, palette_.background) : palette_.text);
    const int left = i == 0 ? 0 : kTabPadding;
    const QRect text(r.left() + left, 0, metrics.horizontalAdvance(titles_[i]), height());
    painter.drawText(text, Qt::AlignCenter, titles_[i]);
    if (i == current_)
      painter.fillRect(QRect(text.left(), height() - 2, text.width(), 2), palette_.accent);
    if (i == current_ && showsFocusRing(this)) {
      // The ring reaches 6 px past the text on each side, and the intersection cuts it where the
      // first or last title touches the strip's edge.
      paintFocusRing(painter, QRectF(text.adjusted(-6, 6, 6, -6).intersected(rect())), 4);
    }
  }
}

void TabStrip::keyPressEvent(QKeyEvent* event) {
  const int last = int(titles_.size()) - 1;
  int to = -1;
  switch (event->key()) {
    case Qt::Key_Left:
      // Left and Right wrap around: of three tabs, Left from 0 goes to 2 and Right from 2 goes to
      // 0.
      to = current_ > 0 ? current_ - 1 : last;
      break;
    case Qt::Key_Right:
      to = current_ < last ? current_ + 1 : 0;
      break;
    case Qt::Key_Home:
      to = 0;
      break;
    case Qt::Key_End:
      to = last;
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
  // A key that leads to the current tab emits nothing, while a click on the current title does
  // emit.
  if (to >= 0 && to != current_) emit tabClicked(to);
}

void TabStrip::mousePressEvent(QMouseEvent* event) {
  const int index = tabAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index >= 0) emit tabClicked(index);
  // Accepted for every button and beside the titles too, so that no press goes on to the parent
  // widget.
  event->accept();
}

void TabStrip::mouseMoveEvent(QMouseEvent* event) {
  const int index = tabAt(event->position().toPoint());
  if (index != hovered_) {
    hovered_ = index;
    update();
  }
}

void TabStrip::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

}  // namespace zun::ui
