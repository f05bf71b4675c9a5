#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "ui/look/palette.h"

namespace zun::ui {

// The contrast of a text colour with its background, from 1 to 21 (WCAG 2); a translucent text
// colour is first laid over the background.
double contrastRatio(const QColor& text, const QColor& background);

// `color` if it meets `ratio` against `background`, else the nearest colour of its hue and
// saturation (lighter or darker) that does.
QColor readableOn(const QColor& color, const QColor& background, double ratio = 4.5);

// Every colour the window draws text in that is not the palette's own text colour, each made to
// meet its contrast with what it is drawn on.
struct ReadableColors {
  QColor muted;        // notes, group labels, the bars' labels, read-only texts (info)
  QColor placeholder;  // a field's placeholder
  QColor accentText;   // links, the chosen tab and row (accent)
  QColor dangerText;   // errors and the menu's delete (danger)
  QColor warningText;  // warnings in the bars (warning)
  QColor helpText;     // the help block under the editor
  QColor helpTip;      // its tip line (the brand colour)
  QColor writableTag;  // the header's "可写" tag, on its tag fill
  QColor readOnlyTag;  // the header's read-only tag, on its tag fill
  QColor noticeFill;   // the password dialog's notice, white text on it
  // The filled buttons (confirm, delete, export) under their white text, and under the pointer.
  QColor accentFill, accentFillHover;
  QColor dangerFill, dangerFillHover;
  QColor warningFill, warningFillHover;
};
ReadableColors readableColors(const Palette& palette);

// One text colour of the window and what it is drawn on, for checking.
struct TextPair {
  QString name;
  QColor text;
  QColor background;
  double ratio;  // what it must meet: 4.5, or 3 for large text
};
QList<TextPair> textPairs(const Palette& palette);

// The header's tag fills: their colour at a tenth (a fifth in dark mode) over the background.
QColor tagFill(const Palette& palette, const QColor& color);

}  // namespace zun::ui
