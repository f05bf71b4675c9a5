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
    QImage frame;  // readied early: room for a whole frame, at the window's first size
  };

  // Covers the whole parent and keeps its size (event filter on the parent's resize); raised above
  // siblings.
  explicit LoadingScreen(QWidget* parent);
  // Readies the first frame of a window of `windowSize` on a worker while the program starts:
  // the room for the frame is taken there (memory touched for the first time is slow to come by)
  // and, at a pixel ratio other than 1, the logo drawn. A thread takes a while to start, so it is
  // started first thing in main; `applicationReady()`, once the application is made, hands it
  // the pixel ratio (painting before the application exists is not safe).
  static void prepareFirstFrame(QSize windowSize);
  static void applicationReady();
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
  // What lies over the backdrop in the frame at `t` (ms since start): logo, dots, caption, bar;
  // at least where it meets `area`.
  void paintFrame(QPainter& p, qint64 t, const QRectF& area);

  bool dark_ = false;
  bool dismissed_ = false;
  bool painted_ = false;
  bool firstDrawn_ = false;
  qreal fade_ = 1;  // the opacity while fading away
  QImage frame_;    // the first frame, drawn whole before it is laid over the window
  QImage band_;     // rows of a later frame, drawn before they are laid over the window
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
