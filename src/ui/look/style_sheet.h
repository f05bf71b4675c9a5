#pragma once

#include <QString>

#include "ui/look/theme.h"

namespace zun::ui {

// The window's style sheet for `palette`: the style resources (resources/styles) with each @name@
// filled in (see window.qss for the names).
QString windowStyleSheet(const Palette& palette);

// `sheet` with each @name@ replaced by its colour for `palette`; a name it does not know stays.
QString fillStyleSheet(const QString& sheet, const Palette& palette);

}  // namespace zun::ui
