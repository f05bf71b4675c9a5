#pragma once

#include <QString>

namespace zun::ui {

// A command's error as the interface shows it: in any language but Chinese, the command layer's
// fixed phrases are put in English; what the operating system or a server said, paths and names
// stay as they are. In Chinese the text is shown as given.
QString shownError(const QString& error);

}  // namespace zun::ui
