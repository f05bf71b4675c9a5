#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>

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
  // The accent's lighter shades; they follow the accent only when it is a plain six-digit colour.
  std::array<QColor, 10> tints;

  static Palette light(const QColor& accent);
  static Palette darkMode(const QColor& accent);
  static Palette forMode(bool dark, const QColor& accent) {
    return dark ? darkMode(accent) : light(accent);
  }

  // Tint k (0..9): the accent at opacity 1 - 0.1 k.
  QColor tint(int k) const;
  bool operator==(const Palette&) const = default;
  void setTintsFrom(const QColor& color);
};

// "#rrggbb" or "rrggbb" in either letter case, as a colour; nothing for any other text.
std::optional<QColor> parseHexColor(const QString& text);

}  // namespace zun::ui
