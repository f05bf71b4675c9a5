#pragma once

#include <QCoreApplication>
#include <QString>
#include <span>

namespace zun::ui {

// The text to show for a Chinese source text in the current interface language: the text itself
// in Chinese, its row in the language's table otherwise, then its English row, and the Chinese
// text where no table has a row.
inline QString zt(const char* chinese) {
  return QCoreApplication::translate("zun", chinese);
}

// One language the interface speaks.
struct Language {
  // The `language` setting's value.
  const char* code;
  // Its name in the language list, in the language itself.
  const char* nativeName;
  // The table of the program's texts, built from resources/translations/<qm>.ts; none for
  // Chinese, the language of the source texts.
  const char* qm;
  // Qt's own texts (line-edit menus and the like) from Qt's translations; none for English.
  const char* qtQm;
  // Between the names of a list written out in a sentence.
  const char* listSeparator;
};

// Every language of the interface, in the order the language list shows them.
std::span<const Language> interfaceLanguages();
// The row of a setting's value; English for a code no row has.
const Language& interfaceLanguage(const QString& code);
// The row of the language the interface speaks now.
const Language& interfaceLanguage();

// Switches every translated text at once to the language of the code (see interfaceLanguage).
// Qt's own texts follow.
void applyInterfaceLanguage(const QString& code);

}  // namespace zun::ui
