#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace zun::ui {

struct Palette;

// Transient messages at the top centre of the window. A transparent overlay child that covers its
// parent (following its resizes) and lets every mouse event through to what lies beneath.
class ToastHost : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Success, Error, Warning };

  explicit ToastHost(QWidget* parent);
  ~ToastHost() override;

  void setTheme(const Palette& palette);
  // Where the first toast's top centre sits, in this widget's coordinates, asked at each
  // stacking; by default 16 px below the top edge, in the middle.
  void setPlace(std::function<QPoint()> place);

  // Shows one message; it goes away by itself after 3 seconds (a warning, which says what to do,
  // after 8). Several stack downwards; when one goes, those below move up. A message equal to
  // one on show replaces it: that one stays, its time starting anew.
  void showToast(Kind kind, const QString& text);

  // What is on screen now, top to bottom (for tests). A toast that is fading out is already gone.
  QStringList texts() const;
  // Where those toasts are drawn, in the same order, in this widget's coordinates.
  QList<QRect> boxes() const;

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Toast;

  void layOut(Toast& toast) const;
  void restack(bool animate);
  void dismiss(Toast* toast);
  void remove(Toast* toast);
  QRect boxRect(const Toast& toast) const;
  void repaintToasts();

  std::vector<std::unique_ptr<Toast>> toasts_;  // in stacking order, leaving ones included
  QColor background_;
  QColor success_;
  QColor danger_;
  QColor warning_;
  std::function<QPoint()> place_;
  QPoint placed_;      // the place the toasts were last stacked from
  QRect paintedRect_;  // what the last repaint covered, so a moving toast leaves no trail
};

}  // namespace zun::ui
