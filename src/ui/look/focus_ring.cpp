/*
 * Keeps one ring colour shared by the whole program and strokes the focus ring with it, either
 * when a painted control calls paintFocusRing() or through a FocusRingPainter that filters a
 * control's events and adds the ring afterwards.
 */
#include "ui/look/focus_ring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>

namespace zun::ui {
namespace {

QColor& ringColor() {
  static QColor color(0x66, 0x7e, 0xea);
  return color;
}

}  // namespace

void setFocusRingColor(const QColor& color) {
  ringColor() = color;
}

QColor focusRingColor() {
  return ringColor();
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = ringColor();
  color.setAlpha(255);
  painter.setPen(QPen(color, 2));
  painter.setBrush(Qt::NoBrush);
  // A two pixel pen is centred on its path, so moving the path in by one keeps the stroke within
  // `rect`.
  const QRectF inside = rect.adjusted(1, 1, -1, -1);
  const qreal r = std::max<qreal>(0, std::min({radius, inside.width() / 2, inside.height() / 2}));
  painter.drawRoundedRect(inside, r, r);
  painter.restore();
}

bool showsFocusRing(const QWidget* widget) {
  return widget->hasFocus();
}

void FocusRingPainter::attach(QWidget* control, qreal radius) {
  // A second call for the same control does nothing, and the first radius stays.
  if (control->findChild<FocusRingPainter*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new FocusRingPainter(control, radius);
}

FocusRingPainter::FocusRingPainter(QWidget* control, qreal radius)
    : QObject(control), radius_(radius) {
  control->installEventFilter(this);
}

bool FocusRingPainter::eventFilter(QObject* watched, QEvent* event) {
  auto* control = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) control->update();
  if (event->type() != QEvent::Paint || painting_ || !showsFocusRing(control)) return false;
  // The control paints first, then the ring goes over it.
  painting_ = true;
  // The event passes through this filter again; `painting_` lets it reach the control. Returning
  // true below then prevents a second painting over the ring.
  QCoreApplication::sendEvent(control, event);
  painting_ = false;
  QPainter painter(control);
  paintFocusRing(painter, QRectF(control->rect()), radius_);
  return true;
}

}  // namespace zun::ui
