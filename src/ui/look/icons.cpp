#include "ui/look/icons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtGlobal>
#include <algorithm>

namespace zun::ui {
namespace {

QString iconPath(const QString& name) {
  return QStringLiteral(":/icons/%1.svg").arg(name);
}

// Renders the drawing centred in a square image of `pixels`, keeping its proportions.
QImage renderSvg(const QString& name, int pixels) {
  QSvgRenderer renderer(iconPath(name));
  if (!renderer.isValid() || pixels <= 0) return {};
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSizeF box = renderer.viewBoxF().size();
  if (box.isEmpty()) box = QSizeF(renderer.defaultSize());
  if (box.isEmpty()) box = QSizeF(pixels, pixels);
  box *= pixels / std::max(box.width(), box.height());
  const QRectF target((pixels - box.width()) / 2, (pixels - box.height()) / 2, box.width(),
                      box.height());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  renderer.render(&painter, target);
  return image;
}

}  // namespace

QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
  if (devicePixelRatio <= 0) devicePixelRatio = 1.0;
  const int pixels = qRound(size * devicePixelRatio);
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(name)
                          .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                          .arg(pixels)
                          .arg(devicePixelRatio);
  // Painting code asks for the same few icons on every frame; the SVG parse is what costs.
  static QHash<QString, QPixmap> cache;
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  QImage image = renderSvg(name, pixels);
  if (!image.isNull()) {
    // The drawings are black on transparent: keep their coverage, swap the colour.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  cache.insert(key, pixmap);
  return pixmap;
}

namespace {

// The program's icon, drawn at the size asked for when it is asked for: a start that nobody shows
// an icon to (no task bar, no window switcher yet) draws none, and none is kept.
class DrawnIconEngine : public QIconEngine {
 public:
  explicit DrawnIconEngine(QString name) : name_(std::move(name)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const QImage image = renderSvg(name_, std::min(size.width(), size.height()));
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int pixels : {16, 24, 32, 48, 64, 128, 256, 512}) sizes.append(QSize(pixels, pixels));
    return sizes;
  }
  QIconEngine* clone() const override { return new DrawnIconEngine(name_); }
  QString key() const override { return QStringLiteral("zun-drawn"); }

 private:
  QString name_;
};

}  // namespace

QIcon appIcon() {
  return QIcon(new DrawnIconEngine(QStringLiteral("app")));
}

}  // namespace zun::ui
