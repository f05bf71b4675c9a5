/*
 * Works out text and fill colours that stay legible on a given palette, using the WCAG contrast
 * formula. readableColors sends the palette's colours through readableOn, which measures with
 * contrastRatio and, if needed, searches other lightnesses of the same hue. textPairs then lists
 * the results beside what they are drawn on, so the two functions must change together. No state
 * is kept: the colours are computed anew on every call.
 */
#include "ui/look/readable_colors.h"

#include <algorithm>
#include <cmath>

#include "ui/look/fixed_colors.h"

namespace zun::ui {
namespace {

double channel(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1, which is where the top ratio of 1.05 /
// 0.05 = 21 comes from.
double luminance(const QColor& c) {
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Ignores the alpha of `bottom` and returns an opaque colour, so `bottom` has to be opaque for a
// true result.
QColor over(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

}  // namespace

double contrastRatio(const QColor& text, const QColor& background) {
  const QColor back = background.alpha() == 255 ? background : over(background, Qt::white);
  const double a = luminance(over(text, back));
  const double b = luminance(back);
  // Dividing the lighter by the darker makes the order of two opaque colours irrelevant, which the
  // fill searches in readableColors rely on.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, double ratio) {
  const QColor solid = over(color, background);
  // Returns `color` as passed, alpha included, although the test was made on its opaque mix; a
  // replacement found below is opaque.
  if (contrastRatio(solid, background) >= ratio) return color;
  const QColor hsl = solid.toHsl();
  const double hue = hsl.hslHueF();
  const double saturation = hsl.hslSaturationF();
  const double lightness = hsl.lightnessF();
  // Outwards from the colour's own lightness in small steps; the first that meets the ratio is
  // the nearest.
  for (double d = 0.001; d <= 1.0; d += 0.001) {
    // The darker candidate comes first and so wins when both sides pass at the same distance.
    for (const double l : {lightness - d, lightness + d}) {
      // One side may run out of range while the other still has room, so the search goes on.
      if (l < 0 || l > 1) continue;
      const QColor candidate = QColor::fromHslF(float(hue), float(saturation), float(l)).toRgb();
      if (contrastRatio(candidate, background) >= ratio) return candidate;
    }
  }
  // Reached when no step passes. On an opaque background the better of black and white gives at
  // least about 4.58, so this matters mainly for stricter ratios such as 7.
  return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background)
             ? QColor(Qt::black)
             : QColor(Qt::white);
}

QColor tagFill(const Palette& palette, const QColor& color) {
  QColor fill = color;
  fill.setAlphaF(palette.dark ? 0.2 : 0.1);
  return over(fill, palette.background);
}

ReadableColors readableColors(const Palette& p) {
  ReadableColors r;
  const QColor& back = p.background;
  r.muted = readableOn(p.info, back);
  // Qt's own placeholder is the text colour at half strength.
  QColor faint = p.text;
  faint.setAlphaF(0.5);
  // Light mode shows the need: #303133 at half strength on white has a contrast of only about 2.9,
  // so it is darkened.
  r.placeholder = readableOn(over(faint, back), back);
  r.accentText = readableOn(p.accent, back);
  r.dangerText = readableOn(p.danger, back);
  r.warningText = readableOn(p.warning, back);
  r.helpText = readableOn(kHelpText, back);
  r.helpTip = readableOn(kBrandIndigo, back);
  // Tag texts are measured on their tinted fill, which is closer to the text colour than the plain
  // background is.
  r.writableTag = readableOn(p.success, tagFill(p, p.success));
  r.readOnlyTag = readableOn(p.info, tagFill(p, p.info));
  // White text on the notice: the fill darkens until it reads.
  r.noticeFill = readableOn(kWarning, kOnFill);
  // The same for the filled buttons; under the pointer a shade darker, which reads as well.
  r.accentFill = readableOn(p.accent, kOnFill);
  // Fill and text swap roles here: the fill is the colour being moved, the text on it the fixed
  // side.
  r.dangerFill = readableOn(p.danger, kOnFill);
  r.warningFill = readableOn(p.warning, kOnFill);
  // darker(112) divides the HSV value by 1.12, so 224 becomes 200.
  r.accentFillHover = r.accentFill.darker(112);
  r.dangerFillHover = r.dangerFill.darker(112);
  r.warningFillHover = r.warningFill.darker(112);
  return r;
}

QList<TextPair> textPairs(const Palette& p) {
  const ReadableColors r = readableColors(p);
  const QColor& back = p.background;
  // The palette's own text and the dark tip are listed unadjusted, so a change to those colours
  // can miss the ratio here.
  return {
      {QStringLiteral("text"), p.text, back, 4.5},
      {QStringLiteral("text on fill"), p.text, p.fill, 4.5},
      {QStringLiteral("muted"), r.muted, back, 4.5},
      {QStringLiteral("placeholder"), r.placeholder, back, 4.5},
      {QStringLiteral("accent text"), r.accentText, back, 4.5},
      {QStringLiteral("danger text"), r.dangerText, back, 4.5},
      {QStringLiteral("warning text"), r.warningText, back, 4.5},
      {QStringLiteral("help text"), r.helpText, back, 4.5},
      {QStringLiteral("help tip"), r.helpTip, back, 4.5},
      {QStringLiteral("writable tag"), r.writableTag, tagFill(p, p.success), 4.5},
      {QStringLiteral("read-only tag"), r.readOnlyTag, tagFill(p, p.info), 4.5},
      {QStringLiteral("notice"), kOnFill, r.noticeFill, 4.5},
      {QStringLiteral("confirm button"), kOnFill, r.accentFill, 4.5},
      {QStringLiteral("confirm button, hovered"), kOnFill, r.accentFillHover, 4.5},
      {QStringLiteral("delete button"), kOnFill, r.dangerFill, 4.5},
      {QStringLiteral("delete button, hovered"), kOnFill, r.dangerFillHover, 4.5},
      {QStringLiteral("export button"), kOnFill, r.warningFill, 4.5},
      {QStringLiteral("export button, hovered"), kOnFill, r.warningFillHover, 4.5},
      {QStringLiteral("dark tip"), kOnFill, kDarkTip, 4.5},
  };
}

}  // namespace zun::ui
