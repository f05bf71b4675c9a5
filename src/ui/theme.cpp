/*
 * Builds the light and dark colour sets around a given accent and turns colours into style sheet
 * text. The four status colours keep the header's defaults in both modes.
 */
#include "theme.h"

namespace zun::ui {

Palette Palette::light(const QColor& accent) {
  Palette p;
  p.dark = false;
  p.background = QColor(0xff, 0xff, 0xff);
  p.border = QColor(0xdc, 0xdf, 0xe6);
  p.text = QColor(0x30, 0x31, 0x33);
  p.fill = QColor(0xf5, 0xf7, 0xfa);
  p.accent = accent;
  return p;
}

Palette Palette::darkMode(const QColor& accent) {
  Palette p;
  p.dark = true;
  p.background = QColor(0x14, 0x14, 0x14);
  p.border = QColor(0x4c, 0x4d, 0x4f);
  p.text = QColor(0xe5, 0xea, 0xf3);
  p.fill = QColor(0x26, 0x27, 0x27);
  p.accent = accent;
  return p;
}

QColor Palette::tint(int k) const {
  QColor c = accent;
  // Replaces the accent's own alpha: k = 3 gives 0.7.
  c.setAlphaF(1.0 - 0.1 * k);
  return c;
}

QString cssColor(const QColor& color) {
  // Alpha keeps three significant digits.
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alphaF(), 0, 'g', 3);
}

}  // namespace zun::ui
