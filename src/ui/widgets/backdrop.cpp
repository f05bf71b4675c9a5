#include "ui/widgets/backdrop.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zun::ui {

namespace {

// Colours along a gradient, 1024 of them, as the raster engine keeps them.
constexpr int kTableSize = 1024;
using ColorTable = std::array<std::uint32_t, kTableSize>;

// x * a / 256 + y * b / 256 on each of the four channels (a + b = 256).
std::uint32_t interpolate256(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b) {
  std::uint32_t t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
  t = (t >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
  return (x & 0xff00ff00) | t;
}

// x * a / 255 on each of the four channels, rounded.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

// The stops' colours premultiplied and interpolated between them; past the ends, the end colours.
ColorTable colorTable(const QList<BackdropStop>& stops) {
  ColorTable table{};
  if (stops.isEmpty()) return table;
  auto premultiplied = [&](qsizetype i) { return qPremultiply(stops[i].second.rgba()); };
  qsizetype next = 0;
  for (int i = 0; i < kTableSize; ++i) {
    const qreal at = qreal(i) / (kTableSize - 1);
    while (next < stops.size() && stops[next].first <= at) ++next;
    if (next == 0) {
      table[i] = premultiplied(0);
    } else if (next == stops.size()) {
      table[i] = premultiplied(stops.size() - 1);
    } else {
      const qreal span = stops[next].first - stops[next - 1].first;
      const auto dist = static_cast<std::uint32_t>(
          std::clamp(qRound((at - stops[next - 1].first) / span * 256), 0, 256));
      table[i] = interpolate256(premultiplied(next - 1), 256 - dist, premultiplied(next), dist);
    }
  }
  return table;
}

// Where a point falls along a CSS linear-gradient(<angle>) over `box` (0 at its start, 1 at its
// end) once the gradient is turned by `turn`: an affine function of the point, kept as its value
// at the origin and its steps along x and y.
struct Ramp {
  qreal at0 = 0;
  qreal perX = 0;
  qreal perY = 0;
};

Ramp rampOf(const QRectF& box, qreal cssDegrees, const QTransform& turn) {
  const QLinearGradient line = cssGradient(box, cssDegrees);
  const QPointF start = line.start();
  const QPointF along = line.finalStop() - start;
  const qreal length2 = QPointF::dotProduct(along, along);
  const QTransform back = turn.inverted();
  auto value = [&](QPointF p) {
    return length2 > 0 ? QPointF::dotProduct(back.map(p) - start, along) / length2 : 0;
  };
  const qreal at0 = value({0, 0});
  return {at0, value({1, 0}) - at0, value({0, 1}) - at0};
}

// A ramp along one row of device pixels, in 16.16 fixed point, already scaled to table indices
// and offset by half an index so that the whole part rounds.
struct RowRamp {
  std::int32_t start = 0;
  std::int32_t step = 0;
};

RowRamp rowRamp(const Ramp& ramp, int y, qreal dpr) {
  constexpr qreal kScale = (kTableSize - 1) * 65536.0;
  const qreal first = ramp.at0 + ramp.perX * (0.5 / dpr) + ramp.perY * ((y + 0.5) / dpr);
  const qreal limit = 1 << 30;
  return {static_cast<std::int32_t>(std::clamp(first * kScale + 32768, -limit, limit)),
          static_cast<std::int32_t>(std::clamp(ramp.perX / dpr * kScale, -limit, limit))};
}

int tableIndex(std::int32_t fixed) {
  return fixed <= 0 ? 0 : std::min(fixed >> 16, kTableSize - 1);
}

}  // namespace

QLinearGradient cssGradient(const QRectF& box, qreal angleDegrees) {
  const qreal radians = qDegreesToRadians(angleDegrees);
  const QPointF direction(std::sin(radians), -std::cos(radians));
  const qreal half =
      (std::abs(box.width() * direction.x()) + std::abs(box.height() * direction.y())) / 2;
  return QLinearGradient(box.center() - direction * half, box.center() + direction * half);
}

void paintBackdrop(QImage& image, const BackdropLook& look, qreal turnDegrees, qreal cornerRadius,
                   int firstRow, int frameHeight) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
  const qreal dpr = image.devicePixelRatio();
  const int width = image.width();
  const int rows = image.height();
  const int height = frameHeight < 0 ? rows : frameHeight;
  const QRectF box(0, 0, width / dpr, height / dpr);

  const ColorTable ground = colorTable(look.ground);
  const ColorTable tint = colorTable(look.tint);
  const Ramp groundRamp = rampOf(box, look.angle, QTransform());
  QTransform turn;
  turn.rotate(turnDegrees);
  const Ramp tintRamp = rampOf(
      QRectF(-box.width(), -box.height(), 2 * box.width(), 2 * box.height()), look.tintAngle, turn);

  // The tint laid over the ground: tint + ground × (1 − tint's alpha). When every tint colour has
  // the same alpha (as the look's have), the ground's share is taken into its table once.
  const std::uint32_t tintAlpha = qAlpha(tint[0]);
  const bool evenTint = std::all_of(tint.begin(), tint.end(), [&](std::uint32_t c) {
    return std::uint32_t(qAlpha(c)) == tintAlpha;
  });
  ColorTable groundUnder = ground;
  if (evenTint) {
    for (std::uint32_t& c : groundUnder) c = byteMul(c, 255 - tintAlpha);
  }

  for (int y = 0; y < rows; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    const RowRamp g = rowRamp(groundRamp, firstRow + y, dpr);
    const RowRamp t = rowRamp(tintRamp, firstRow + y, dpr);
    std::int32_t gAt = g.start;
    std::int32_t tAt = t.start;
    if (evenTint) {
      for (int x = 0; x < width; ++x) {
        line[x] = tint[tableIndex(tAt)] + groundUnder[tableIndex(gAt)];
        gAt += g.step;
        tAt += t.step;
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t over = tint[tableIndex(tAt)];
        line[x] = over + byteMul(ground[tableIndex(gAt)], 255 - qAlpha(over));
        gAt += g.step;
        tAt += t.step;
      }
    }
  }

  // The corners: a quarter disc each, its edge antialiased by how far a pixel's centre lies
  // beyond the radius; outside it, nothing.
  const qreal radius = std::min({cornerRadius, box.width() / 2, box.height() / 2}) * dpr;
  if (radius <= 0) return;
  const int side = static_cast<int>(std::ceil(radius));
  for (int cy = 0; cy < side; ++cy) {
    for (int cx = 0; cx < side; ++cx) {
      const qreal dx = radius - (cx + 0.5);
      const qreal dy = radius - (cy + 0.5);
      if (dx <= 0 || dy <= 0) continue;
      const qreal coverage = std::clamp(radius - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
      if (coverage >= 1) continue;
      const auto keep = static_cast<std::uint32_t>(qRound(coverage * 255));
      const int xs[] = {cx, width - 1 - cx};
      const int ys[] = {cy, height - 1 - cy};
      for (const int py : ys) {
        if (py < firstRow || py >= firstRow + rows) continue;
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(py - firstRow));
        for (const int px : xs) line[px] = byteMul(line[px], keep);
      }
    }
  }
}

}  // namespace zun::ui
