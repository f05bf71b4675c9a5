#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <future>
#include <optional>

class QPainter;

namespace zun::ui {

// Splash drawn over the whole window while the first data loads, so the user sees progress instead
// of an empty, half-built window; it fades away once the window is ready.
class LoadingScreen : public QWidget {
  Q_OBJECT
 public:
  struct LogoImages {
    QImage logo;
    QImage shadow;
  };

  // Covers the whole parent and keeps its size (event filter on the parent's resize); raised above
  // siblings.
  explicit LoadingScreen(QWidget* parent);
  // Light or dark variant; follows the operating system's dark preference, not the app's theme
  // setting.
  void setDark(bool dark);
  bool isDark() const;
  // Stops taking input at once, fades to transparent over 400 ms and 300 ms after the fade begins
  // emits removed() and deletes itself. Calling twice does nothing more.
  void dismiss();
  // Whether it still hides all of its parent: shown, and not yet fading.
  bool covers() const { return isVisible() && !dismissed_; }
  // For screenshots and tests: stop the animations and paint them at this time (ms since start).
  void freezeAt(int ms);

 signals:
  void removed();
  // Its first frame is being painted.
  void firstPaint();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  qint64 now() const;
  void ensureCaches(qreal dpr);
  // One frame of the screen at full opacity, drawn where it meets `area` (at least).
  void paintFrame(QPainter& p, const QRectF& area);

  bool dark_ = false;
  bool dismissed_ = false;
  bool painted_ = false;
  qreal fade_ = 1;  // the opacity while fading away
  QImage band_;     // rows of the frame being faded, drawn at full opacity first
  std::optional<qint64> frozenMs_;
  QElapsedTimer clock_;
  QTimer frameTimer_;

  // The logo and the shadows never change between frames, so they are rendered once per variant
  // and pixel ratio instead of being blurred 60 times a second.
  qreal cacheDpr_ = 0;
  int cacheVariant_ = -1;
  QImage logo_;
  QImage logoShadow_;
  // The logo being made on a worker, for this pixel ratio.
  std::future<LogoImages> logoWork_;
  qreal logoWorkDpr_ = 0;
  QImage dotShadow_;
};

}  // namespace zun::ui
