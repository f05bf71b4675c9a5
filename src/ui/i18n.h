#pragma once

#include <QCoreApplication>
#include <QString>

namespace zun::ui {

// The text to show for a Chinese source text in the current interface language.
inline QString zt(const char* chinese) {
  return QCoreApplication::translate("zun", chinese);
}

}  // namespace zun::ui
