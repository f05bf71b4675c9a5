#include "ui/widgets/loading_screen.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <vector>

#include "ui/look/theme.h"
#include "ui/widgets/backdrop.h"
#include "ui/widgets/loading_art.h"
#include "ui/widgets/loading_caption_outline.h"
#include "ui/widgets/loading_logo_pixels.h"

namespace zun::ui {

namespace {

using namespace loading_art;

constexpr int kFrameMs = 16;

constexpr qreal kLogoGap = 32;
constexpr qreal kLogoShadowY = 4;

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
// Rows of a frame drawn at a time after the first.
constexpr int kBandRows = 64;
// Room around the column of logo, dots, caption and bar for their shadows, glow and bounce.
constexpr qreal kContentMargin = 40;
constexpr int kRemoveAfterMs = 300;

const QColor kSoftIndigo(0x81, 0x8c, 0xf8);
const QColor kSoftViolet(0xa7, 0x8b, 0xfa);

// The backdrop: a diagonal ground and, over it, a faint indigo-purple-indigo layer that turns.
BackdropLook backdropLook(bool dark) {
  BackdropLook look;
  look.angle = 135;
  look.ground = {{0, dark ? QColor(0x1a, 0x1a, 0x2e) : QColor(0xf5, 0xf7, 0xfa)},
                 {1, dark ? QColor(0x16, 0x21, 0x3e) : QColor(0xc3, 0xcf, 0xe2)}};
  const int alpha = qRound((dark ? 0.15 : 0.1) * 255);
  look.tintAngle = 45;
  look.tint = {{0, QColor(102, 126, 234, alpha)},
               {0.5, QColor(118, 75, 162, alpha)},
               {1, QColor(102, 126, 234, alpha)}};
  return look;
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

// The logo at `dpr` with its shadow: at a pixel ratio of 1 the pictures drawn when the program was
// built, shown from where they lie.
LoadingScreen::LogoImages makeLogo(qreal dpr) {
  if (dpr == 1) {
    auto builtIn = [](const std::uint32_t* pixels) {
      return QImage(reinterpret_cast<const uchar*>(pixels), kBuiltInSide, kBuiltInSide,
                    kBuiltInSide * 4, QImage::Format_ARGB32_Premultiplied);
    };
    return {builtIn(kBuiltInLogo), builtIn(kBuiltInShadow), {}};
  }
  LogoArt art = drawLogo(dpr);
  return {std::move(art.logo), std::move(art.shadow), {}};
}

// Room for the first frame in pages of its own, not from the heap: once the first frame is out
// they go back to the system, where a freed block in the heap would stay resident. The size is
// kept in the page before the room.
uchar* mapRoom(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  const std::size_t whole = kPage + ((bytes + kPage - 1) / kPage) * kPage;
  void* base = ::mmap(nullptr, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  *static_cast<std::size_t*>(base) = whole;
  return static_cast<uchar*>(base) + kPage;
}

void unmapRoom(void* room) {
  if (room == nullptr) return;
  void* base = static_cast<uchar*>(room) - 4096;
  ::munmap(base, *static_cast<std::size_t*>(base));
}

// The first frame's pictures and room, readied before the window was made, and the pixel ratio
// they are for.
struct EarlyFrame {
  // Declared first, so destroyed last: a worker still waiting sees its promise broken and ends.
  std::future<LoadingScreen::LogoImages> work;
  std::promise<qreal> ratio;
  qreal dpr = 0;
};
EarlyFrame& earlyFrame() {
  static EarlyFrame early;
  return early;
}

}  // namespace

void LoadingScreen::prepareFirstFrame(QSize windowSize) {
  try {
    earlyFrame().work = std::async(
        std::launch::async, [windowSize, ratio = earlyFrame().ratio.get_future()]() mutable {
          // Memory touched for the first time is slow to come by: the room for the first frame, at
          // the usual pixel ratio, is taken and touched here while the application is made.
          const qsizetype bytesPerLine = qsizetype(windowSize.width()) * 4;
          const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(windowSize.height());
          uchar* room = bytes > 0 ? mapRoom(bytes) : nullptr;
          // A byte of each page written is enough (every pixel is drawn before it is shown);
          // through a volatile pointer, so that the writes are not left out.
          if (room) {
            auto* touch = static_cast<volatile uchar*>(room);
            for (std::size_t at = 0; at < bytes; at += 4096) touch[at] = 0;
          }
          qreal dpr = 0;
          try {
            dpr = ratio.get();
          } catch (const std::future_error&) {
            unmapRoom(room);
            return LogoImages{};  // the program ended before it had an application
          }
          LogoImages images = makeLogo(dpr);
          if (room && dpr == 1) {
            images.frame = QImage(room, windowSize.width(), windowSize.height(), bytesPerLine,
                                  QImage::Format_ARGB32_Premultiplied, unmapRoom, room);
          } else {
            unmapRoom(room);
          }
          return images;
        });
  } catch (const std::system_error&) {
    // No thread to be had: the first frame takes its room itself.
  }
}

void LoadingScreen::applicationReady() {
  if (!earlyFrame().work.valid()) return;
  earlyFrame().dpr = qGuiApp->devicePixelRatio();
  earlyFrame().ratio.set_value(earlyFrame().dpr);
}

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
  logoWorkDpr_ = devicePixelRatioF();
  if (earlyFrame().work.valid() && logoWorkDpr_ == earlyFrame().dpr) {
    logoWork_ = std::move(earlyFrame().work);
  } else if (logoWorkDpr_ != 1) {
    // At another pixel ratio than the built-in pictures', the logo and its blurred shadow are
    // drawn on a worker while the window is made, ready for the first frame.
    try {
      logoWork_ = std::async(std::launch::async, makeLogo, logoWorkDpr_);
    } catch (const std::system_error&) {
      // No thread to be had: the first frame draws them.
    }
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
    if (frame_.isNull()) frame_ = std::move(images.frame);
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
  // Every frame is drawn before it is laid over the window: as it is until dismissed (it covers the
  // window, rounded corners and all), then at the fade's opacity.
  const qint64 t = now();
  // A large tinted layer slowly swinging around the top-left corner keeps the backdrop alive.
  const qreal turn = interpolate(cycle(t, 8000), {{0, 0}, {0.5, 180}, {1, 0}});
  const BackdropLook look = backdropLook(dark_);
  const qreal corner = windowCornerRadius(this);
  QPainter p(this);
  if (dismissed_) {
    p.setOpacity(fade_);
  } else {
    p.setCompositionMode(QPainter::CompositionMode_Source);
  }
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (firstDrawn_) frame_ = QImage();
  if (!firstDrawn_) {
    // The first frame whole, in the room readied for it; the room goes at the next frame, once
    // this one is out. The interface is built behind the later frames, and a whole frame kept
    // beside it would be as large as the window's backing store: they are drawn a band of rows at
    // a time.
    firstDrawn_ = true;
    if (frame_.size() != pixels || frame_.devicePixelRatio() != dpr) {
      frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      frame_.setDevicePixelRatio(dpr);
    }
    paintBackdrop(frame_, look, turn, corner);
    {
      QPainter layer(&frame_);
      paintFrame(layer, t, rect());
    }
    p.drawImage(QPointF(0, 0), frame_);
    return;
  }
  const int rows = std::min(pixels.height(), kBandRows);
  if (rows <= 0) return;
  if (band_.width() != pixels.width() || band_.height() != rows ||
      band_.devicePixelRatio() != dpr) {
    band_ = QImage(pixels.width(), rows, QImage::Format_ARGB32_Premultiplied);
    band_.setDevicePixelRatio(dpr);
  }
  const QRectF dirty(event->rect());
  for (int top = 0; top < pixels.height(); top += rows) {
    const QRectF area(0, top / dpr, width(), rows / dpr);
    if (!area.intersects(dirty)) continue;
    paintBackdrop(band_, look, turn, corner, top, pixels.height());
    {
      QPainter layer(&band_);
      layer.translate(0, -top / dpr);
      paintFrame(layer, t, area);
    }
    p.drawImage(area.topLeft(), band_);
  }
}

void LoadingScreen::paintFrame(QPainter& p, qint64 t, const QRectF& area) {
  const qreal dpr = devicePixelRatioF();

  const QColor from = dark_ ? kSoftIndigo : kIndigo;
  const QColor to = dark_ ? kSoftViolet : kPurple;
  const qreal w = width();
  const qreal h = height();

  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);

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
