#include "ui/widgets/loading_screen.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <vector>

#include "ui/look/theme.h"
#include "ui/widgets/loading_caption_outline.h"

namespace zun::ui {

namespace {

constexpr int kFrameMs = 16;

constexpr qreal kLogoSize = 72;
constexpr qreal kLogoGap = 32;
constexpr qreal kLogoShadowY = 4;
constexpr qreal kLogoShadowBlur = 12;

constexpr qreal kDotSize = 10;
constexpr qreal kDotSpacing = 8;
constexpr qreal kDotsGap = 24;
constexpr qreal kDotShadowY = 2;
constexpr qreal kDotShadowBlur = 8;
constexpr qreal kDotDelayMs = 200;

constexpr qreal kTextGap = 32;
constexpr qreal kTrackWidth = 200;
constexpr qreal kTrackHeight = 3;
constexpr qreal kTrackRadius = 2;
constexpr qreal kGlowBlur = 10;

constexpr int kFadeMs = 400;
// Rows of the frame drawn at a time while it fades.
constexpr int kFadeBandRows = 64;
// Room around the column of logo, dots, caption and bar for their shadows, glow and bounce.
constexpr qreal kContentMargin = 40;
constexpr int kRemoveAfterMs = 300;

const QColor kIndigo(0x66, 0x7e, 0xea);
const QColor kPurple(0x76, 0x4b, 0xa2);
const QColor kSoftIndigo(0x81, 0x8c, 0xf8);
const QColor kSoftViolet(0xa7, 0x8b, 0xfa);

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(alpha);
  return color;
}

// The gradient line CSS uses for linear-gradient(<angle>, ...): through the box's centre, long
// enough that the corners in the gradient's direction land exactly on the first and last stops.
QLinearGradient cssGradient(const QRectF& box, qreal angleDegrees) {
  const qreal radians = qDegreesToRadians(angleDegrees);
  const QPointF direction(std::sin(radians), -std::cos(radians));
  const qreal half =
      (std::abs(box.width() * direction.x()) + std::abs(box.height() * direction.y())) / 2;
  return QLinearGradient(box.center() - direction * half, box.center() + direction * half);
}

struct Keyframe {
  qreal at;  // 0..1 of the cycle
  qreal value;
};

// Value at `progress` of a cycle, easing in and out between neighbouring keyframes the way a CSS
// animation eases each segment separately.
qreal interpolate(qreal progress, std::initializer_list<Keyframe> keys) {
  static const QEasingCurve ease(QEasingCurve::InOutSine);
  const Keyframe* prev = keys.begin();
  for (const Keyframe* next = prev + 1; next != keys.end(); prev = next, ++next) {
    if (progress <= next->at) {
      const qreal span = next->at - prev->at;
      const qreal local = span > 0 ? std::clamp((progress - prev->at) / span, 0.0, 1.0) : 1.0;
      return prev->value + (next->value - prev->value) * ease.valueForProgress(local);
    }
  }
  return prev->value;
}

qreal cycle(qint64 ms, qint64 periodMs) {
  if (ms <= 0) return 0;
  return static_cast<qreal>(ms % periodMs) / static_cast<qreal>(periodMs);
}

// The caption "正在加载..." at 15 px, weight 500 and 0.5 px letter spacing, its top left at the
// origin. It is drawn from its outline rather than a font: the first frame then opens no font,
// and finding and opening fonts is most of what a cold start's first paint would cost.
const QPainterPath& captionPath() {
  static const QPainterPath path = [] {
    QPainterPath outline;
    outline.setFillRule(kCaptionWinding ? Qt::WindingFill : Qt::OddEvenFill);
    const std::size_t n = std::size(kCaptionOutline);
    for (std::size_t i = 0; i < n; ++i) {
      const OutlinePoint& point = kCaptionOutline[i];
      if (point.kind == 'M') {
        outline.moveTo(point.x, point.y);
      } else if (point.kind == 'L') {
        outline.lineTo(point.x, point.y);
      } else if (point.kind == 'C' && i + 2 < n) {
        const OutlinePoint& second = kCaptionOutline[i + 1];
        const OutlinePoint& end = kCaptionOutline[i + 2];
        outline.cubicTo(point.x, point.y, second.x, second.y, end.x, end.y);
        i += 2;
      }
    }
    return outline;
  }();
  return path;
}

// CSS blur lengths are twice the Gaussian's standard deviation.
qreal sigmaFor(qreal blur) {
  return blur / 2;
}

// A soft shadow of `shape`'s alpha in `color`. The shape must carry at least three sigmas of empty
// margin, or the blur is cut off at the edges.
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

  std::vector<float> alpha(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[y * w + x] = qAlpha(line[x]) / 255.0f;
  }

  // The Gaussian is separable: one pass across, one pass down.
  std::vector<float> across(alpha.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float v = 0;
      for (int k = std::max(-radius, -x); k <= std::min(radius, w - 1 - x); ++k)
        v += kernel[k + radius] * alpha[y * w + x + k];
      across[y * w + x] = v;
    }
  }

  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(src.devicePixelRatio());
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float v = 0;
      for (int k = std::max(-radius, -y); k <= std::min(radius, h - 1 - y); ++k)
        v += kernel[k + radius] * across[(y + k) * w + x];
      const qreal a = std::clamp<qreal>(v * color.alphaF(), 0, 1);
      line[x] = qRgba(qRound(color.red() * a), qRound(color.green() * a), qRound(color.blue() * a),
                      qRound(a * 255));
    }
  }
  return out;
}

// A transparent image of `logicalSize` at `dpr`, ready to paint on in logical units.
QImage blankImage(qreal logicalSize, qreal dpr) {
  const int side = static_cast<int>(std::ceil(logicalSize * dpr));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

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

// Glow around the progress bar, 0 0 blur: a blurred rectangle is the product of two blurred
// edges, so it is computed directly instead of blurring an image every frame.
QImage barGlow(qreal barWidth, qreal dpr, const QColor& color, qreal margin) {
  const qreal sigma = sigmaFor(kGlowBlur);
  const int w = static_cast<int>(std::ceil((barWidth + 2 * margin) * dpr));
  const int h = static_cast<int>(std::ceil((kTrackHeight + 2 * margin) * dpr));
  const qreal scale = 1 / (sigma * std::sqrt(2.0));
  auto coverage = [&](qreal pos, qreal from, qreal to) {
    return 0.5 * (std::erf((pos - from) * scale) - std::erf((pos - to) * scale));
  };

  std::vector<qreal> across(w);
  for (int x = 0; x < w; ++x) across[x] = coverage((x + 0.5) / dpr, margin, margin + barWidth);

  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  for (int y = 0; y < h; ++y) {
    const qreal down = coverage((y + 0.5) / dpr, margin, margin + kTrackHeight);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const qreal a = std::clamp(color.alphaF() * across[x] * down, 0.0, 1.0);
      line[x] = qRgba(qRound(color.red() * a), qRound(color.green() * a), qRound(color.blue() * a),
                      qRound(a * 255));
    }
  }
  return image;
}

// `box` filled with `fill` at the painter's opacity: the fill at full strength in a small image,
// laid on at that opacity. Qt keeps a colour table for every opacity a gradient is drawn at, and a
// dot breathing through eighty of them would keep sixty (740 KB) for the rest of the run.
void fillEllipse(QPainter& p, const QRectF& box, const QBrush& fill) {
  const QTransform toDevice = p.deviceTransform();
  const QRect pixels = toDevice.mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1);
  QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter q(&layer);
    q.setRenderHint(QPainter::Antialiasing);
    q.setTransform(toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    q.setPen(Qt::NoPen);
    q.setBrush(fill);
    q.drawEllipse(box);
  }
  p.save();
  p.resetTransform();
  const QTransform fromDevice = p.deviceTransform().inverted();
  p.setTransform(QTransform::fromTranslate(pixels.left(), pixels.top()) * fromDevice);
  p.drawImage(QPointF(0, 0), layer);
  p.restore();
}

void drawCentred(QPainter& p, const QImage& image, QPointF centre) {
  const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
  p.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), image);
}

}  // namespace

namespace {

// The logo at `dpr` with its soft shadow.
LoadingScreen::LogoImages makeLogo(qreal dpr) {
  const qreal margin = std::ceil(3 * sigmaFor(kLogoShadowBlur));
  LoadingScreen::LogoImages images;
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

}  // namespace

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
  // The logo and its blurred shadow are drawn on a worker while the window is made, ready for
  // the first frame.
  logoWorkDpr_ = devicePixelRatioF();
  try {
    logoWork_ = std::async(std::launch::async, makeLogo, logoWorkDpr_);
  } catch (const std::system_error&) {
    // No thread to be had: the first frame draws them.
  }
  setAttribute(Qt::WA_NoMousePropagation);
  // It covers the whole window until dismissed: what lies beneath is not drawn for its frames.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  frameTimer_.setInterval(kFrameMs);
  connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  clock_.start();
  if (parent) {
    setGeometry(QRect(QPoint(0, 0), parent->size()));
    parent->installEventFilter(this);
  }
  raise();
  show();
}

void LoadingScreen::setDark(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  update();
}

bool LoadingScreen::isDark() const {
  return dark_;
}

void LoadingScreen::dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // What it hid shows through as it fades.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  if (parentWidget()) parentWidget()->update();

  auto* fade = new QVariantAnimation(this);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.4, 0), QPointF(0.2, 1), QPointF(1, 1));
  fade->setEasingCurve(curve);
  fade->setDuration(kFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    fade_ = value.toReal();
    update();
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);

  // The window underneath is usable well before the fade ends; no need to wait for its tail.
  QTimer::singleShot(kRemoveAfterMs, this, [this] {
    emit removed();
    deleteLater();
  });
}

void LoadingScreen::freezeAt(int ms) {
  frozenMs_ = std::max(0, ms);
  frameTimer_.stop();
  update();
}

qint64 LoadingScreen::now() const {
  return frozenMs_ ? *frozenMs_ : clock_.elapsed();
}

bool LoadingScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(QRect(QPoint(0, 0), parentWidget()->size()));
  return QWidget::eventFilter(watched, event);
}

bool LoadingScreen::event(QEvent* event) {
  // Until dismissed, nothing behind the screen may be clicked, scrolled or hovered.
  if (!dismissed_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::TabletMove:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        event->accept();
        return true;
      default:
        break;
    }
  }
  return QWidget::event(event);
}

void LoadingScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  raise();
  if (!frozenMs_) frameTimer_.start();
}

void LoadingScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  frameTimer_.stop();
}

void LoadingScreen::ensureCaches(qreal dpr) {
  const int variant = dark_ ? 1 : 0;
  if (cacheDpr_ == dpr && cacheVariant_ == variant) return;

  if (cacheDpr_ != dpr) {
    const bool made = logoWork_.valid() && logoWorkDpr_ == dpr;
    LogoImages images = made ? logoWork_.get() : makeLogo(dpr);
    logo_ = std::move(images.logo);
    logoShadow_ = std::move(images.shadow);
  }

  const qreal margin = std::ceil(3 * sigmaFor(kDotShadowBlur));
  QImage dot = blankImage(kDotSize + 2 * margin, dpr);
  {
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(margin, margin, kDotSize, kDotSize));
  }
  dotShadow_ =
      shadowOf(dot, sigmaFor(kDotShadowBlur), withAlpha(dark_ ? kSoftIndigo : kIndigo, 0.4));

  cacheDpr_ = dpr;
  cacheVariant_ = variant;
}

void LoadingScreen::paintEvent(QPaintEvent* event) {
  if (!painted_) {
    painted_ = true;
    emit firstPaint();
  }
  const qreal dpr = devicePixelRatioF();
  ensureCaches(dpr);
  if (!dismissed_) {
    QPainter p(this);
    paintFrame(p, rect());
    return;
  }
  // Fading, the frame is laid over the window at the fade's opacity as one layer. It is drawn
  // into a band of rows at a time, each band then laid over the rows it covers: a whole frame
  // kept for this would be as large as the window's own backing store.
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  const int rows = std::min(pixels.height(), kFadeBandRows);
  if (rows <= 0) return;
  if (band_.width() != pixels.width() || band_.height() != rows) {
    band_ = QImage(pixels.width(), rows, QImage::Format_ARGB32_Premultiplied);
    band_.setDevicePixelRatio(dpr);
  }
  QPainter p(this);
  p.setOpacity(fade_);
  const QRectF dirty(event->rect());
  for (int top = 0; top < pixels.height(); top += rows) {
    const QRectF area(0, top / dpr, width(), rows / dpr);
    if (!area.intersects(dirty)) continue;
    band_.fill(Qt::transparent);
    {
      QPainter layer(&band_);
      layer.translate(0, -top / dpr);
      paintFrame(layer, area);
    }
    p.drawImage(area.topLeft(), band_);
  }
}

void LoadingScreen::paintFrame(QPainter& p, const QRectF& area) {
  const qint64 t = now();
  const qreal dpr = devicePixelRatioF();

  const QColor from = dark_ ? kSoftIndigo : kIndigo;
  const QColor to = dark_ ? kSoftViolet : kPurple;
  const qreal w = width();
  const qreal h = height();

  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

  // Clip paths are not antialiased, so each layer fills the rounded frame itself: straight bands
  // and four antialiased corners, far quicker than the whole frame as an antialiased path.
  const qreal corner = windowCornerRadius(this);

  QLinearGradient background = cssGradient(rect(), 135);
  background.setColorAt(0, dark_ ? QColor(0x1a, 0x1a, 0x2e) : QColor(0xf5, 0xf7, 0xfa));
  background.setColorAt(1, dark_ ? QColor(0x16, 0x21, 0x3e) : QColor(0xc3, 0xcf, 0xe2));
  fillRoundedRect(p, QRectF(rect()), corner, background);

  // A large tinted layer slowly swinging around the top-left corner keeps the backdrop alive.
  {
    const qreal angle = interpolate(cycle(t, 8000), {{0, 0}, {0.5, 180}, {1, 0}});
    const QRectF layer(-w, -h, 2 * w, 2 * h);
    const qreal alpha = dark_ ? 0.15 : 0.1;
    QLinearGradient tint = cssGradient(layer, 45);
    tint.setColorAt(0, QColor(102, 126, 234, qRound(alpha * 255)));
    tint.setColorAt(0.5, QColor(118, 75, 162, qRound(alpha * 255)));
    tint.setColorAt(1, QColor(102, 126, 234, qRound(alpha * 255)));
    QTransform turn;
    turn.rotate(angle);
    QBrush brush(tint);
    brush.setTransform(turn);
    // The whole frame takes the layer: past its edge the gradient keeps its end colour, so no
    // edge of the turning layer shows as a seam.
    fillRoundedRect(p, QRectF(rect()), corner, brush);
  }

  const qreal textHeight = kCaptionHeight;

  const qreal total =
      kLogoSize + kLogoGap + kDotSize + kDotsGap + textHeight + kTextGap + kTrackHeight;
  const qreal cx = w / 2;
  qreal y = (h - total) / 2;
  // The logo, dots, caption and bar with their shadows, glow and bounce stay inside this.
  if (!area.intersects(QRectF(0, y - kContentMargin, w, total + 2 * kContentMargin))) return;

  // Logo with its shadow.
  {
    const QPointF centre(cx, y + kLogoSize / 2);
    drawCentred(p, logoShadow_, centre + QPointF(0, kLogoShadowY));
    drawCentred(p, logo_, centre);
    y += kLogoSize + kLogoGap;
  }

  // Three bouncing dots, each a little behind the previous one.
  {
    const qreal rowWidth = 3 * kDotSize + 2 * kDotSpacing;
    const QRectF dotBox(-kDotSize / 2, -kDotSize / 2, kDotSize, kDotSize);
    QLinearGradient fill = cssGradient(dotBox, 135);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    for (int i = 0; i < 3; ++i) {
      const qint64 local = t - static_cast<qint64>(i * kDotDelayMs);
      const qreal phase = local < 0 ? 0 : cycle(local, 1400);
      const qreal lift = interpolate(phase, {{0, 0}, {0.4, -12}, {0.8, 0}, {1, 0}});
      const qreal scale = interpolate(phase, {{0, 1}, {0.4, 1.1}, {0.8, 1}, {1, 1}});
      const qreal opacity = interpolate(phase, {{0, 0.7}, {0.4, 1}, {0.8, 0.7}, {1, 0.7}});

      p.save();
      p.translate(cx - rowWidth / 2 + kDotSize / 2 + i * (kDotSize + kDotSpacing),
                  y + kDotSize / 2 + lift);
      p.scale(scale, scale);
      p.setOpacity(opacity);
      drawCentred(p, dotShadow_, QPointF(0, kDotShadowY));
      fillEllipse(p, dotBox, fill);
      p.restore();
    }
    y += kDotSize + kDotsGap;
  }

  // The caption, breathing.
  {
    const qreal opacity = interpolate(cycle(t, 2000), {{0, 0.6}, {0.5, 1}, {1, 0.6}});
    p.save();
    p.setOpacity(opacity);
    p.translate((w - kCaptionWidth) / 2, y);
    p.fillPath(captionPath(), dark_ ? QColor(0xa5, 0xb4, 0xfc) : kIndigo);
    p.restore();
    y += textHeight + kTextGap;
  }

  // Progress bar: quick to 70 %, then slower to the end, over and over.
  {
    const QRectF track(cx - kTrackWidth / 2, y, kTrackWidth, kTrackHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(dark_ ? QColor(129, 140, 248, qRound(0.2 * 255))
                     : QColor(102, 126, 234, qRound(0.1 * 255)));
    p.drawRoundedRect(track, kTrackRadius, kTrackRadius);

    const qreal fraction = interpolate(cycle(t, 2000), {{0, 0}, {0.5, 0.7}, {1, 1}});
    const qreal barWidth = kTrackWidth * fraction;
    if (barWidth > 0.01) {
      const qreal margin = std::ceil(3 * sigmaFor(kGlowBlur));
      const QImage glow = barGlow(barWidth, dpr, withAlpha(from, 0.5), margin);
      p.drawImage(track.topLeft() - QPointF(margin, margin), glow);

      const QRectF bar(track.left(), track.top(), barWidth, kTrackHeight);
      QLinearGradient fill = cssGradient(bar, 90);
      fill.setColorAt(0, from);
      fill.setColorAt(1, to);
      const qreal radius = std::min(kTrackRadius, barWidth / 2);
      p.setBrush(fill);
      p.drawRoundedRect(bar, radius, radius);
    }
  }
}

}  // namespace zun::ui
