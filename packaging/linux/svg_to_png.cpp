// svg_to_png: renders an SVG picture into a square PNG, for the icon sizes a desktop looks up.
// Qt's own SVG renderer draws it, the same one that draws the window's icons.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("Usage: svg_to_png INPUT.svg PIXELS OUTPUT.png\n", stderr);
    return 2;
  }
  bool number = false;
  const int pixels = QByteArray(argv[2]).toInt(&number);
  QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
  if (!renderer.isValid() || !number || pixels <= 0) {
    std::fprintf(stderr, "svg_to_png: cannot render %s at %s pixels\n", argv[1], argv[2]);
    return 1;
  }
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "svg_to_png: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
