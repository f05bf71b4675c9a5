// Draws the loading screen's logo and its shadow at a pixel ratio of 1 and writes them as a header
// of pixels (premultiplied ARGB32), so that the window's first frame shows them without drawing:
//   loading_logo_pixels OUTPUT.h
// The file is rewritten only when its text changes.
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

#include "ui/widgets/loading_art.h"

namespace {

QByteArray pixelsOf(const char* name, const QImage& image) {
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QByteArray text = "alignas(64) inline constexpr std::uint32_t " + QByteArray(name) + "[] = {";
  int column = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if (column++ % 8 == 0) text += "\n   ";
      text += " 0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + ",";
    }
  }
  return text + "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: loading_logo_pixels OUTPUT.h\n");
    return 2;
  }
  const zun::ui::loading_art::LogoArt art = zun::ui::loading_art::drawLogo(1);
  if (art.logo.size() != art.shadow.size() || art.logo.width() != art.logo.height()) {
    std::fprintf(stderr, "loading_logo_pixels: the logo and its shadow differ in size\n");
    return 1;
  }
  QByteArray text =
      "// Made by tools/loading_logo_pixels from ui/widgets/loading_art.cpp; do not edit.\n"
      "#pragma once\n\n#include <cstdint>\n\nnamespace zun::ui::loading_art {\n\n"
      "// The logo and its shadow at a pixel ratio of 1, square images of this side.\n"
      "inline constexpr int kBuiltInSide = " +
      QByteArray::number(art.logo.width()) + ";\n";
  text += pixelsOf("kBuiltInLogo", art.logo);
  text += pixelsOf("kBuiltInShadow", art.shadow);
  text += "\n}  // namespace zun::ui::loading_art\n";

  const QString path = QString::fromLocal8Bit(argv[1]);
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return 0;
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size()) {
    std::fprintf(stderr, "loading_logo_pixels: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
