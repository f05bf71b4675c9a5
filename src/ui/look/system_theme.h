#pragma once

#include <QObject>

namespace zun::ui {

// Whether the operating system prefers dark colours, and when that changes.
class SystemThemeWatcher : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool prefersDark() const = 0;
  // Starts asking the desktop, where that takes a connection (the session bus): called once the
  // window's first frame is out, so that making the connection does not hold it back. Until then,
  // and where there is nothing to ask, the preference is what can be read at once.
  virtual void start() {}

  // The watcher for this platform: the desktop portal's colour scheme on Linux, the registry on
  // Windows, the application's appearance elsewhere; the application palette as the fallback.
  static SystemThemeWatcher* create(QObject* parent);

 signals:
  void changed();
};

// Follows the application palette: dark when its window colour is darker than its text.
class PaletteThemeWatcher : public SystemThemeWatcher {
  Q_OBJECT
 public:
  explicit PaletteThemeWatcher(QObject* parent = nullptr);
  bool prefersDark() const override { return dark_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Re-reads the preference; emits changed() when it differs from before.
  virtual void refresh();
  void set(bool dark);

 private:
  bool dark_ = false;
};

// A preference set by hand, for tests and screenshots.
class FixedThemeWatcher : public SystemThemeWatcher {
  Q_OBJECT
 public:
  explicit FixedThemeWatcher(bool dark = false, QObject* parent = nullptr)
      : SystemThemeWatcher(parent), dark_(dark) {}
  bool prefersDark() const override { return dark_; }
  void setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    emit changed();
  }

 private:
  bool dark_;
};

}  // namespace zun::ui
