/*
 * Turns style sheet templates into finished sheets for one palette. windowStyleSheet loads the
 * templates once and passes them to fillStyleSheet, which takes a table of names and colours from
 * colorsFor and swaps the names in a single pass over the text. The table is rebuilt on every
 * call, including the contrast searches behind readableColors, so a call costs more than the text
 * replacement alone.
 */
#include "ui/look/style_sheet.h"

#include <QFile>
#include <QHash>

#include "ui/look/fixed_colors.h"
#include "ui/look/readable_colors.h"

namespace zun::ui {
namespace {

// A file that cannot be opened gives an empty string, so its rules are simply absent and no error
// is raised.
QString resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Works on its own copy and replaces the alpha rather than scaling it.
QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(alpha);
  return color;
}

// `from` moved towards `to` by `amount` (0 to 1), opaque.
QColor blend(const QColor& from, const QColor& to, qreal amount) {
  // For example, a channel going from 20 to 234 by 0.3 ends at about 84.
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                          from.greenF() + (to.greenF() - from.greenF()) * amount,
                          from.blueF() + (to.blueF() - from.blueF()) * amount);
}

// The keys are the names written between @ signs in the sheets, so they may hold only ASCII
// letters and digits. Values made with name() are #rrggbb and lose any alpha; a translucent colour
// has to go through cssColor.
QHash<QString, QString> colorsFor(const Palette& p) {
  // The header's tag: a faint fill and edge of its colour, stronger in dark mode.
  const qreal tagBack = p.dark ? 0.2 : 0.1;
  // The edge is twice as strong as the fill. The fill's alphas must equal those in tagFill, since
  // the tag texts were matched against that mix.
  const qreal tagEdge = p.dark ? 0.4 : 0.2;
  // A primary button that cannot be pressed: on a dark ground the half-clear accent still reads
  // as a live button, so its fill sinks towards the ground and its text fades.
  const QColor primaryOff = p.dark ? blend(p.background, p.accent, 0.3) : p.tint(5);
  // With white as kOnFill, a ground channel of 20 gives a text channel of about 126.
  const QColor primaryOffText = p.dark ? blend(p.background, kOnFill, 0.45) : kOnFill;
  // Texts in colours of their own, each at a contrast that reads.
  const ReadableColors readable = readableColors(p);
  // The plain palette names are unadjusted, while those taken from `readable` meet their contrast.
  // The danger and warning names without Text or Fill come from the fixed colours, not from the
  // palette.
  return {
      {QStringLiteral("primaryOff"), cssColor(primaryOff)},
      {QStringLiteral("primaryOffText"), cssColor(primaryOffText)},
      {QStringLiteral("infoText"), readable.muted.name()},
      {QStringLiteral("accentText"), readable.accentText.name()},
      {QStringLiteral("dangerText"), readable.dangerText.name()},
      {QStringLiteral("warningText"), readable.warningText.name()},
      {QStringLiteral("writableTag"), readable.writableTag.name()},
      {QStringLiteral("readOnlyTag"), readable.readOnlyTag.name()},
      {QStringLiteral("noticeFill"), readable.noticeFill.name()},
      {QStringLiteral("accentFill"), readable.accentFill.name()},
      {QStringLiteral("accentFillHover"), readable.accentFillHover.name()},
      {QStringLiteral("dangerFill"), readable.dangerFill.name()},
      {QStringLiteral("dangerFillHover"), readable.dangerFillHover.name()},
      {QStringLiteral("warningFill"), readable.warningFill.name()},
      {QStringLiteral("warningFillHover"), readable.warningFillHover.name()},
      {QStringLiteral("helpTip"), readable.helpTip.name()},
      {QStringLiteral("text"), p.text.name()},
      {QStringLiteral("background"), p.background.name()},
      {QStringLiteral("border"), p.border.name()},
      {QStringLiteral("fill"), p.fill.name()},
      {QStringLiteral("accent"), p.accent.name()},
      {QStringLiteral("info"), p.info.name()},
      {QStringLiteral("success"), p.success.name()},
      {QStringLiteral("infoSoft"), cssColor(withAlpha(p.info, 0.3))},
      {QStringLiteral("textSoft"), cssColor(withAlpha(p.text, 0.9))},
      {QStringLiteral("infoTagBack"), cssColor(withAlpha(p.info, tagBack))},
      {QStringLiteral("infoTagEdge"), cssColor(withAlpha(p.info, tagEdge))},
      {QStringLiteral("successTagBack"), cssColor(withAlpha(p.success, tagBack))},
      {QStringLiteral("successTagEdge"), cssColor(withAlpha(p.success, tagEdge))},
      {QStringLiteral("tint2"), cssColor(p.tint(2))},
      {QStringLiteral("tint5"), cssColor(p.tint(5))},
      {QStringLiteral("tint7"), cssColor(p.tint(7))},
      {QStringLiteral("tint9"), cssColor(p.tint(9))},
      {QStringLiteral("brand"), kBrandIndigo.name()},
      {QStringLiteral("onFill"), kOnFill.name()},
      {QStringLiteral("darkTip"), kDarkTip.name()},
      {QStringLiteral("helpText"), readable.helpText.name()},
      {QStringLiteral("muted"), readable.muted.name()},
      {QStringLiteral("danger"), kDanger.name()},
      {QStringLiteral("dangerHover"), kDangerHover.name()},
      {QStringLiteral("dangerDisabled"), kDangerDisabled.name()},
      {QStringLiteral("warning"), kWarning.name()},
      {QStringLiteral("warningHover"), kWarningHover.name()},
      {QStringLiteral("warningDisabled"), kWarningDisabled.name()},
  };
}

}  // namespace

QString fillStyleSheet(const QString& sheet, const Palette& palette) {
  const QHash<QString, QString> colors = colorsFor(palette);
  auto nameChar = [](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
  };
  // Each @name@ (letters and digits) becomes its colour; an unknown name stays as written.
  QString filled;
  // Only a starting size: a colour may be longer than the name it replaces, and the string then
  // grows.
  filled.reserve(sheet.size());
  const QStringView text(sheet);
  // Start of the text not yet copied; it moves only when a placeholder is replaced, so skipped @
  // signs are copied later with the text around them.
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
    qsizetype end = at + 1;
    while (end < text.size() && nameChar(text[end])) ++end;
    // Not a placeholder, so the search resumes at the next @. In "a@@text@" the first @ has no
    // name after it, and the second one then opens @text@.
    if (end == at + 1 || end >= text.size() || text[end] != u'@') continue;
    filled += text.mid(from, at - from);
    const QString name = text.mid(at + 1, end - at - 1).toString();
    // The fallback includes both @ signs: in "x@text@;" `at` is 1 and `end` is 6, so the name is 4
    // characters and the fallback 6.
    filled += colors.value(name, text.mid(at, end + 1 - at).toString());
    from = end + 1;
    // Continues after the closing @, which would otherwise be taken as the opening of another
    // name.
    at = end;
  }
  // Copies the rest, or the whole sheet when nothing was replaced.
  filled += text.mid(from);
  return filled;
}

QString windowStyleSheet(const Palette& palette) {
  // Read on the first call and kept for the life of the program. The drawer's rules come second,
  // so they win over window rules of equal specificity.
  static const QString sheet = resource(QStringLiteral(":/styles/window.qss")) +
                               resource(QStringLiteral(":/styles/settings_drawer.qss"));
  return fillStyleSheet(sheet, palette);
}

}  // namespace zun::ui
