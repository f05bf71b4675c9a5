#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPair>

namespace zun::ui {

// The gradient line CSS uses for linear-gradient(<angle>, ...): through the box's centre, long
// enough that the corners in the gradient's direction land exactly on the first and last stops.
QLinearGradient cssGradient(const QRectF& box, qreal angleDegrees);

// A gradient stop: a position from 0 to 1 and its colour (with its alpha).
using BackdropStop = QPair<qreal, QColor>;

// The loading screen's backdrop: a linear gradient along a CSS angle over the whole box, and a
// tinted gradient layer twice the box's size in each direction (from its top-left corner, along
// its own CSS angle) turned about the box's top-left corner, laid over it.
struct BackdropLook {
  qreal angle = 135;  // CSS degrees, of the ground
  QList<BackdropStop> ground;
  qreal tintAngle = 45;  // CSS degrees, of the tint layer before it is turned
  QList<BackdropStop> tint;
};

// Writes every pixel of `image` (premultiplied ARGB32, logical size and pixel ratio its own): the
// backdrop turned by `turnDegrees` inside a rectangle with corners of `cornerRadius`, transparent
// outside them. The same as filling the rounded rectangle with the two gradients through QPainter
// (within a level of rounding), computed straight into the pixels: a frame of the loading screen
// then costs a fraction of what two full-window gradient fills do.
// `image` may also hold a band of the frame: its rows from `firstRow` down, of a frame
// `frameHeight` pixels high.
void paintBackdrop(QImage& image, const BackdropLook& look, qreal turnDegrees, qreal cornerRadius,
                   int firstRow = 0, int frameHeight = -1);

}  // namespace zun::ui
