#include "ui/widgets/loading_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zun::ui::loading_art {

namespace {

// The logo on its 100 x 100 grid: a faint ring, a fainter disc and a check mark.
void paintLogo(QPainter& p) {
  QLinearGradient gradient(0, 0, 1, 1);
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  gradient.setColorAt(0, kIndigo);
  gradient.setColorAt(1, kPurple);
  const QPointF centre(50, 50);

  p.setOpacity(0.2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(gradient), 2));
  p.drawEllipse(centre, 45, 45);

  p.setOpacity(0.1);
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(centre, 35, 35);

  p.setOpacity(1);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(gradient), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF check[] = {{35, 50}, {45, 60}, {65, 40}};
  p.drawPolyline(check, 3);
}

}  // namespace

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(alpha);
  return color;
}

qreal sigmaFor(qreal blur) {
  return blur / 2;
}

QImage shadowOf(const QImage& shape, qreal sigmaLogical, const QColor& color) {
  const QImage src = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = src.width();
  const int h = src.height();
  const qreal sigma = sigmaLogical * src.devicePixelRatio();
  const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));

  std::vector<float> kernel(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[i + radius] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    sum += kernel[i + radius];
  }
  for (float& k : kernel) k /= sum;

  // The alpha, with `radius` columns of nothing on either side and rows of nothing above and
  // below, so that every tap of the kernel reads a value: both passes then run the same few
  // instructions over whole rows, adding the taps in the same order as a tap-by-tap sum would.
  const int paddedWidth = w + 2 * radius;
  std::vector<float> alpha(static_cast<size_t>(paddedWidth) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    float* row = &alpha[static_cast<size_t>(y) * paddedWidth + radius];
    for (int x = 0; x < w; ++x) row[x] = qAlpha(line[x]) / 255.0f;
  }

  // The Gaussian is separable: one pass across, one pass down.
  std::vector<float> across(static_cast<size_t>(w) * (h + 2 * radius));
  for (int y = 0; y < h; ++y) {
    float* row = &across[static_cast<size_t>(y + radius) * w];
    for (int k = 0; k <= 2 * radius; ++k) {
      const float weight = kernel[k];
      const float* in = &alpha[static_cast<size_t>(y) * paddedWidth + k];
      for (int x = 0; x < w; ++x) row[x] += weight * in[x];
    }
  }

  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(src.devicePixelRatio());
  std::vector<float> down(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::fill(down.begin(), down.end(), 0.0f);
    for (int k = 0; k <= 2 * radius; ++k) {
      const float weight = kernel[k];
      const float* in = &across[static_cast<size_t>(y + k) * w];
      for (int x = 0; x < w; ++x) down[x] += weight * in[x];
    }
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const qreal a = std::clamp<qreal>(down[x] * color.alphaF(), 0, 1);
      line[x] = qRgba(qRound(color.red() * a), qRound(color.green() * a), qRound(color.blue() * a),
                      qRound(a * 255));
    }
  }
  return out;
}

QImage blankImage(qreal logicalSize, qreal dpr) {
  const int side = static_cast<int>(std::ceil(logicalSize * dpr));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

LogoArt drawLogo(qreal dpr) {
  const qreal margin = std::ceil(3 * sigmaFor(kLogoShadowBlur));
  LogoArt images;
  images.logo = blankImage(kLogoSize + 2 * margin, dpr);
  QPainter p(&images.logo);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(margin, margin);
  p.scale(kLogoSize / 100, kLogoSize / 100);
  paintLogo(p);
  p.end();
  images.shadow = shadowOf(images.logo, sigmaFor(kLogoShadowBlur), withAlpha(kIndigo, 0.3));
  return images;
}

}  // namespace zun::ui::loading_art
