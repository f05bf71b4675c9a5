#pragma once

namespace zun::ui {

// Gives the window's own widgets the interfaces assistive technology reads (roles, names, states
// and actions): the painted switch, rows and tabs, the drop-down lists, the dialogs and the
// toasts. Safe to call more than once; call it before the first widget is made.
void installAccessibility();

}  // namespace zun::ui
