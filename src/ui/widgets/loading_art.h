#pragma once

#include <QColor>
#include <QImage>

class QPainter;

// The loading screen's pictures that never change: the logo and soft shadows. Qt Gui alone, so
// that a build step can draw the logo into a source file (tools/loading_logo_pixels).
namespace zun::ui::loading_art {

inline const QColor kIndigo(0x66, 0x7e, 0xea);
inline const QColor kPurple(0x76, 0x4b, 0xa2);

constexpr qreal kLogoSize = 72;
constexpr qreal kLogoShadowBlur = 12;

QColor withAlpha(QColor color, qreal alpha);
// CSS blur lengths are twice the Gaussian's standard deviation.
qreal sigmaFor(qreal blur);
// A soft shadow of `shape`'s alpha in `color`. The shape must carry at least three sigmas of empty
// margin, or the blur is cut off at the edges.
QImage shadowOf(const QImage& shape, qreal sigmaLogical, const QColor& color);
// A transparent square image of `logicalSize` at `dpr`, ready to paint on in logical units.
QImage blankImage(qreal logicalSize, qreal dpr);

// The logo at a pixel ratio, with room for its shadow around it, and the shadow.
struct LogoArt {
  QImage logo;
  QImage shadow;
};
LogoArt drawLogo(qreal dpr);

}  // namespace zun::ui::loading_art
