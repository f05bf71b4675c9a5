#include "ui/widgets/switch.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "ui/look/focus_ring.h"

namespace zun::ui {

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  // Reached with Tab and switched with Space; a click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  animation_.setDuration(200);
  animation_.setEasingCurve(QEasingCurve::InOutQuad);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    position_ = value.toReal();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, &Switch::follow);
}

void Switch::setColors(const QColor& on, const QColor& off) {
  on_ = on;
  off_ = off;
  update();
}

// A click changes the state with the button's refresh held back, so checkStateSet() is not
// called for it; toggled() is emitted for clicks and setChecked() alike.
void Switch::follow(bool checked) {
  const qreal target = checked ? 1.0 : 0.0;
  animation_.stop();
  if (!isVisible()) {
    position_ = target;
    update();
    return;
  }
  animation_.setStartValue(position_);
  animation_.setEndValue(target);
  animation_.start();
}

void Switch::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Between glides the state alone decides, so the switch never shows a stale one.
  const qreal position =
      animation_.state() == QAbstractAnimation::Running ? position_ : (isChecked() ? 1.0 : 0.0);
  QColor fill = position >= 0.5 ? on_ : off_;
  if (!isEnabled()) fill.setAlphaF(0.6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal knob = track.height() - 4;
  const qreal x = track.left() + 2 + position * (track.width() - knob - 4);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
  if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), height() / 2.0);
}

}  // namespace zun::ui
