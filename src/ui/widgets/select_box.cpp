/*
 * Lets the base combo box paint first, then strokes the chevron on top.
 */
#include "ui/widgets/select_box.h"

#include <QPainter>

#include "ui/look/fixed_colors.h"

namespace zun::ui {

SelectBox::SelectBox(QWidget* parent) : QComboBox(parent) {}

void SelectBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kMutedText, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Centred 18 px from the right edge: at width 120 it spans x 98 to 106.
  const QPointF c(width() - 18, height() / 2.0);
  painter.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
}

}  // namespace zun::ui
