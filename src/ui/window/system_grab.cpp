#include "ui/window/system_grab.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace zun::ui {
namespace {

// The X11 platform ends the press itself once the window manager has the pointer; Wayland's does
// not.
bool releaseIsLost() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void endPress(QWidget* widget) {
  QPointer<QWidget> guard(widget);
  // After the press has been handled: the release goes to the window as the platform's would.
  QTimer::singleShot(0, widget, [guard] {
    if (!guard) return;
    QWindow* handle = guard->window()->windowHandle();
    if (!handle) return;
    const QPointF global = QCursor::pos(handle->screen());
    const QPointF local = handle->mapFromGlobal(global);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton,
                        Qt::NoButton, QGuiApplication::keyboardModifiers());
    // Ends the widgets' hold on the pointer; the widget under it then sets the cursor.
    QCoreApplication::sendEvent(handle, &release);
  });
}

}  // namespace

bool startSystemMove(QWidget* widget) {
  QWindow* handle = widget->window()->windowHandle();
  if (!handle || !handle->startSystemMove()) return false;
  if (releaseIsLost()) endPress(widget);
  return true;
}

bool startSystemResize(QWidget* widget, Qt::Edges edges) {
  QWindow* handle = widget->window()->windowHandle();
  if (!handle || !handle->startSystemResize(edges)) return false;
  if (releaseIsLost()) endPress(widget);
  return true;
}

}  // namespace zun::ui
