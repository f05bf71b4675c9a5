/*
 * Builds the palette for the effective mode and accent, announces it, and offers a few painting
 * and style sheet helpers. ThemeController prepares a new palette, stores it, sets the editor's
 * theme in the application state and then emits paletteChanged, so listeners find everything
 * already updated. follow_ records whether a system change repeats the defaults, repeats the
 * loaded settings or leaves the palette alone. It starts with the defaults and moves on in
 * initThemeConfig.
 */
#include "ui/look/theme.h"

#include "core/config_members.h"

#include <QPainterPath>

#include "ui/look/system_theme.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// Leaves the tints unset, so callers that want to keep the current ones copy them over.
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

// `k` must be 0 to 9 and is not checked. Without a stored tint it is derived from the accent:
// tint(2) has alpha 0.8, tint(9) 0.1.
QColor Palette::tint(int k) const {
  if (tints[k].isValid()) return tints[k];
  QColor c = accent;
  c.setAlphaF(1.0 - 0.1 * k);
  return c;
}

// Stored apart from the accent, so the tints stay as they are when only the accent changes later.
void Palette::setTintsFrom(const QColor& color) {
  for (int k = 0; k < 10; ++k) {
    tints[k] = color;
    tints[k].setAlphaF(1.0 - 0.1 * k);
  }
}

std::optional<QColor> parseHexColor(const QString& text) {
  QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
  // Short forms such as "#fff" are refused here; applyThemeConfig then tries them as a QColor
  // name.
  if (digits.size() != 6) return std::nullopt;
  bool ok = false;
  const uint rgb = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgb(QRgb(0xff000000u | rgb));
}

namespace {

const QColor kDefaultAccent(0x66, 0x7e, 0xea);

}  // namespace

ThemeController::ThemeController(AppState& state, SystemThemeWatcher* watcher, QObject* parent)
    : QObject(parent), state_(state), watcher_(watcher) {
  // Gives palette() a usable value before anything is applied, and gives the later functions tints
  // to carry over. `watcher` must not be null and must outlive this object.
  palette_ = Palette::light(kDefaultAccent);
  palette_.setTintsFrom(kDefaultAccent);
  connect(watcher_, &SystemThemeWatcher::changed, this, &ThemeController::systemChanged);
}

bool ThemeController::systemDark() const {
  return watcher_->prefersDark();
}

void ThemeController::startWatching() {
  watcher_->start();
}

void ThemeController::applyDefaults() {
  const bool dark = systemDark();
  Palette next = Palette::forMode(dark, kDefaultAccent);
  next.tints = palette_.tints;
  palette_ = next;
  // effectiveMode() reads palette_, so this has to follow the assignment.
  state_.setCodeTheme(effectiveMode());
  emit paletteChanged(palette_);
}

void ThemeController::applyThemeConfig(const ThemeConfig& config) {
  const QString mode = QString::fromStdString(config.theme);
  // A mode other than "system" or "dark" counts as light.
  const bool dark = mode == QLatin1String("system") ? systemDark() : mode == QLatin1String("dark");
  Palette next = Palette::forMode(dark, palette_.accent);
  next.tints = palette_.tints;
  const QString color = QString::fromStdString(config.themeColor);
  // An empty or unrecognised colour keeps the accent in use. "#ff0000" replaces accent and tints,
  // "red" the accent alone.
  if (!color.isEmpty()) {
    if (const auto hex = parseHexColor(color)) {
      next.accent = *hex;
      next.setTintsFrom(*hex);
    } else if (const QColor named(color); named.isValid()) {
      // Any other colour text still becomes the accent; the tints keep what they were.
      next.accent = named;
    }
  }
  palette_ = next;
  state_.setCodeTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
  emit paletteChanged(palette_);
}

void ThemeController::initThemeConfig() {
  const ThemeConfig& config = state_.sysConfig().theme;
  applyThemeConfig(config);
  // Ends the following of the defaults; a fixed mode then ignores system changes.
  follow_ = config.theme == "system" ? Follow::Settings : Follow::Nothing;
}

void ThemeController::systemChanged() {
  // Sent even when the palette does not follow the system.
  emit systemDarkChanged(systemDark());
  switch (follow_) {
    case Follow::Defaults:
      applyDefaults();
      break;
    case Follow::Settings:
      // Reads the settings again, so a colour changed since loading is kept.
      applyThemeConfig(state_.sysConfig().theme);
      break;
    case Follow::Nothing:
      break;
  }
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush) {
  if (radius <= 0) {
    painter.fillRect(rect, brush);
    return;
  }
  // The corner squares would overlap: a radius of 12 needs at least 24 pixels each way. The path
  // fill handles smaller shapes.
  if (rect.width() < 2 * radius || rect.height() < 2 * radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, brush);
    return;
  }
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  // Three bands that do not overlap, so a translucent brush is laid down once everywhere.
  painter.setRenderHint(QPainter::Antialiasing, false);
  // At 100 by 60 with radius 12, the middle band is 76 by 60 and each side band 12 by 36.
  painter.drawRect(rect.adjusted(radius, 0, -radius, 0));
  painter.drawRect(QRectF(rect.left(), rect.top() + radius, radius, rect.height() - 2 * radius));
  painter.drawRect(
      QRectF(rect.right() - radius, rect.top() + radius, radius, rect.height() - 2 * radius));
  // A quarter disc in each corner square, its straight sides on the bands' edges.
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QSizeF square(2 * radius, 2 * radius);
  // Angles run counter-clockwise from three o'clock, so 90 starts the top left quarter.
  const struct {
    QPointF centre;
    qreal start;
  } corners[] = {{QPointF(rect.left() + radius, rect.top() + radius), 90},
                 {QPointF(rect.right() - radius, rect.top() + radius), 0},
                 {QPointF(rect.right() - radius, rect.bottom() - radius), 270},
                 {QPointF(rect.left() + radius, rect.bottom() - radius), 180}};
  for (const auto& corner : corners) {
    QPainterPath pie(corner.centre);
    // arcTo first draws a line from the centre to the start of the arc; closing the path adds the
    // other straight side.
    pie.arcTo(QRectF(corner.centre - QPointF(radius, radius), square), corner.start, 90);
    pie.closeSubpath();
    painter.drawPath(pie);
  }
  painter.restore();
}

int windowCornerRadius(const QWidget* widget) {
  const QWidget* top = widget->window();
  return top->isMaximized() || top->isFullScreen() ? 0 : 12;
}

// Three significant digits hide the rounding of the stored alpha, so 0.3 is written as 0.3.
QString cssColor(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alphaF(), 0, 'g', 3);
}

}  // namespace zun::ui
