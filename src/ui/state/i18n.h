#pragma once

#include <QCoreApplication>
#include <QString>

namespace zun::ui {

// The text to show for a Chinese source text in the current interface language: the text itself
// in Chinese, its English row in English, and the Chinese text where the table has no row.
inline QString zt(const char* chinese) {
  return QCoreApplication::translate("zun", chinese);
}

// Switches every translated text at once: Chinese for "zh-CN", English for anything else. Qt's own
// texts (line-edit menus, the colour picker) follow.
void applyInterfaceLanguage(const QString& code);
// Whether the interface speaks Chinese now.
bool interfaceIsChinese();

}  // namespace zun::ui
