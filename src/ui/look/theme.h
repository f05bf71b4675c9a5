#pragma once

#include <QBrush>
#include <QColor>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QWidget>

#include "ui/look/palette.h"

namespace zun {
struct ThemeConfig;
}  // namespace zun

namespace zun::ui {

class AppState;
class SystemThemeWatcher;

// Applies the theme settings: the effective light or dark mode, the palette, the accent and its
// tints, and the editor's theme; follows the system's preference while the mode is "system".
class ThemeController : public QObject {
  Q_OBJECT
 public:
  ThemeController(AppState& state, SystemThemeWatcher* watcher, QObject* parent = nullptr);

  // The built-in defaults, before any settings are loaded; they follow the system until then.
  void applyDefaults();
  // Starts following the desktop's own light or dark preference (see SystemThemeWatcher::start).
  void startWatching();
  void applyThemeConfig(const ThemeConfig& config);
  // Applies the loaded settings and follows the system from then on while they say "system".
  void initThemeConfig();

  const Palette& palette() const { return palette_; }
  bool systemDark() const;
  QString effectiveMode() const {
    return palette_.dark ? QStringLiteral("dark") : QStringLiteral("light");
  }

 signals:
  void paletteChanged(const Palette& palette);
  void systemDarkChanged(bool dark);

 private:
  void systemChanged();

  enum class Follow { Defaults, Settings, Nothing };
  AppState& state_;
  SystemThemeWatcher* watcher_;
  Palette palette_;
  Follow follow_ = Follow::Defaults;
};

// The radius of the window's corners: 12 px, none while it is maximised or full screen, where
// rounded corners would show the desktop at the screen's corners.
int windowCornerRadius(const QWidget* widget);

// "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor& color);

// Fills a rounded rectangle with `brush` as an antialiased path fill would, a whole window in a
// fraction of the time: the straight parts are plain rectangles, only the corners are
// antialiased. Meant for rectangles on whole pixels with a whole-pixel radius.
void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush);

}  // namespace zun::ui
