#pragma once

#include <QWidget>

namespace zun::ui {

// Hands a move or a resize of `widget`'s window to the window system, from a press on `widget`.
// The window system then has the pointer and the button's release. Where it never gives the
// release back (Wayland), the press is ended here, so that the widgets under the pointer get it
// again once the move or resize is over and the cursor follows them (not the grip's resize
// cursor until the next click). False when the window system would not start it.
bool startSystemMove(QWidget* widget);
bool startSystemResize(QWidget* widget, Qt::Edges edges);

}  // namespace zun::ui
