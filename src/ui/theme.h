#pragma once

#include <QColor>
#include <QString>

namespace zun::ui {

// The colour roles every widget draws with, for one mode and one accent colour.
struct Palette {
  bool dark = false;
  QColor background;
  QColor border;
  QColor text;  // primary text
  QColor fill;  // light fill
  QColor accent;
  QColor danger{0xf5, 0x6c, 0x6c};
  QColor success{0x67, 0xc2, 0x3a};
  QColor warning{0xe6, 0xa2, 0x3c};
  QColor info{0x90, 0x93, 0x99};

  static Palette light(const QColor& accent);
  static Palette darkMode(const QColor& accent);
  static Palette forMode(bool dark, const QColor& accent) {
    return dark ? darkMode(accent) : light(accent);
  }

  // Tint k (0..9) of the accent: its colour at opacity 1 - 0.1 k.
  QColor tint(int k) const;
};

// "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor& color);

}  // namespace zun::ui
