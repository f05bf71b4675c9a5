#pragma once

#include <QColor>
#include <QObject>
#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace zun::ui {

// The ring a control that has the keyboard focus wears: two pixels in the accent colour. The
// window sets the colour with its palette; painted controls draw the ring in their paintEvent
// while hasFocus(), style-sheet controls take it from resources/styles.
void setFocusRingColor(const QColor& color);
QColor focusRingColor();

// Draws the ring just inside `rect`, its corners rounded by `radius`.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

// Whether a control shows its ring now: it has the focus and its window is the active one.
bool showsFocusRing(const QWidget* widget);

// Draws the ring over a control that paints itself without one (the clear and show-password
// buttons Qt puts inside a line edit), after the control's own painting.
class FocusRingPainter : public QObject {
  Q_OBJECT
 public:
  // Watches `control`, which gives the painter its parent; `radius` rounds the ring's corners.
  static void attach(QWidget* control, qreal radius = 3);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FocusRingPainter(QWidget* control, qreal radius);
  qreal radius_;
  bool painting_ = false;
};

}  // namespace zun::ui
