// The loading screen's pictures: the backdrop computed into pixels is the one QPainter's gradients
// paint, turned the same way; the logo built into the program is the one its art draws.
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QtMath>

#include "ui/look/theme.h"
#include "ui/widgets/backdrop.h"
#include "ui/widgets/loading_art.h"
#include "ui/widgets/loading_logo_pixels.h"

using namespace zun;

namespace {

// Sets only the colour stops of the look, so angle and tintAngle keep the defaults of
// BackdropLook. Both renderers are given the result of this one function, which means a difference
// in the pixels can't come from different input. The ground is opaque; the tint is laid over it
// with an alpha of 38 in the dark look and 26 in the light one.
ui::BackdropLook look(bool dark) {
  ui::BackdropLook look;
  look.ground = {{0, dark ? QColor(0x1a, 0x1a, 0x2e) : QColor(0xf5, 0xf7, 0xfa)},
                 {1, dark ? QColor(0x16, 0x21, 0x3e) : QColor(0xc3, 0xcf, 0xe2)}};
  const int alpha = dark ? 38 : 26;
  look.tint = {{0, QColor(102, 126, 234, alpha)},
               {0.5, QColor(118, 75, 162, alpha)},
               {1, QColor(102, 126, 234, alpha)}};
  return look;
}

// The same backdrop painted as two gradient fills of the rounded rectangle.
QImage painted(const ui::BackdropLook& look, QSize size, qreal dpr, qreal turnDegrees) {
  // The image is sized in device pixels: 300 by 200 at a ratio of 1.5 gives 450 by 300. The ratio
  // set next lets the painter keep working in logical units.
  QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  // A new QImage holds undefined pixels, and the fills don't reach outside the rounded corners.
  image.fill(Qt::transparent);
  QPainter p(&image);
  const QRectF box(QPointF(0, 0), QSizeF(size));
  QLinearGradient ground = ui::cssGradient(box, look.angle);
  ground.setStops(look.ground);
  ui::fillRoundedRect(p, box, 12, ground);
  // The tint spans a rectangle twice the box's size centred on the origin, for 300 by 200 from
  // (-300, -200) to (300, 200). The brush turns about that same origin, the box's top left corner.
  QLinearGradient tint = ui::cssGradient(
      QRectF(-box.width(), -box.height(), 2 * box.width(), 2 * box.height()), look.tintAngle);
  tint.setStops(look.tint);
  QTransform turn;
  turn.rotate(turnDegrees);
  QBrush brush(tint);
  // Only the gradient turns; the filled shape stays upright.
  brush.setTransform(turn);
  ui::fillRoundedRect(p, box, 12, brush);
  return image;
}

int channelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

}  // namespace

class LoadingScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void theComputedBackdropIsThePaintedOne_data();
  void theComputedBackdropIsThePaintedOne();
  void theBuiltInLogoIsTheDrawnOne();
};

void LoadingScreenTest::theComputedBackdropIsThePaintedOne_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<qreal>("turn");
  QTest::addColumn<qreal>("dpr");
  QTest::addRow("light, unturned") << false << 0.0 << 1.0;
  QTest::addRow("light, a little turned") << false << 23.5 << 1.0;
  QTest::addRow("dark, a quarter turn") << true << 90.0 << 1.0;
  QTest::addRow("dark, half a turn, pixel ratio 2") << true << 180.0 << 2.0;
  QTest::addRow("light, 140 degrees, pixel ratio 1.5") << false << 140.0 << 1.5;
}

void LoadingScreenTest::theComputedBackdropIsThePaintedOne() {
  QFETCH(bool, dark);
  QFETCH(qreal, turn);
  QFETCH(qreal, dpr);
  const QSize size(300, 200);
  const QImage expected = painted(look(dark), size, dpr, turn);
  QImage computed((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  computed.setDevicePixelRatio(dpr);
  computed.fill(Qt::red);  // every pixel must be written
  ui::paintBackdrop(computed, look(dark), turn, 12);

  // Within a level or two of rounding everywhere but on the corners' antialiased edges; outside
  // the corners, nothing.
  const int corner = qCeil(12 * dpr);
  int worst = 0;
  QPoint at;
  for (int y = 0; y < computed.height(); ++y) {
    for (int x = 0; x < computed.width(); ++x) {
      const bool inCorner = (x < corner || x >= computed.width() - corner) &&
                            (y < corner || y >= computed.height() - corner);
      if (inCorner) continue;
      const int difference = channelDifference(computed.pixel(x, y), expected.pixel(x, y));
      if (difference > worst) {
        worst = difference;
        at = {x, y};
      }
    }
  }
  QVERIFY2(worst <= 2,
           qPrintable(QStringLiteral("off by %1 at %2,%3").arg(worst).arg(at.x()).arg(at.y())));
  // The loop skipped the corners, so their outermost pixels are checked here.
  QCOMPARE(qAlpha(computed.pixel(0, 0)), 0);
  QCOMPARE(qAlpha(computed.pixel(computed.width() - 1, computed.height() - 1)), 0);
  QCOMPARE(qAlpha(computed.pixel(computed.width() / 2, 0)), 255);
}

void LoadingScreenTest::theBuiltInLogoIsTheDrawnOne() {
  const ui::loading_art::LogoArt art = ui::loading_art::drawLogo(1);
  const int side = ui::loading_art::kBuiltInSide;
  // The QImage wraps the array without copying it, so the array must outlive the image.
  auto builtIn = [side](const std::uint32_t* pixels) {
    return QImage(reinterpret_cast<const uchar*>(pixels), side, side, side * 4,
                  QImage::Format_ARGB32_Premultiplied);
  };
  QCOMPARE(builtIn(ui::loading_art::kBuiltInLogo), art.logo);
  QCOMPARE(builtIn(ui::loading_art::kBuiltInShadow), art.shadow);
}

QTEST_MAIN(LoadingScreenTest)
#include "loading_screen_test.moc"
