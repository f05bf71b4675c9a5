#include "ui/state/i18n.h"

#include <QEvent>
#include <QHash>
#include <QLibraryInfo>
#include <QList>
#include <QTranslator>
#include <array>
#include <memory>

namespace zun::ui {
namespace {

// A new language is one row here and its table in resources/translations.
constexpr std::array kLanguages = {
    Language{"zh-CN", "中文", "", "qtbase_zh_CN", "、"},
    Language{"en-US", "English", "zun_en", "", ", "},
};

// English: the fallback of a text another table has no row for.
const Language& english() {
  return kLanguages[1];
}

struct Translators {
  // Loaded when first needed, by the table's name.
  QHash<QString, std::shared_ptr<QTranslator>> loaded;
  QList<QTranslator*> installed;
  const Language* current = &kLanguages[0];
  bool applied = false;

  // Built into the program or shipped with Qt; a failure leaves the texts in Chinese (or Qt's
  // in English), so it is not an error here.
  QTranslator* get(const QString& name, bool qt) {
    std::shared_ptr<QTranslator>& slot = loaded[name];
    if (!slot) {
      slot = std::make_shared<QTranslator>();
      if (qt) {
        (void)slot->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
      } else {
        (void)slot->load(QStringLiteral(":/i18n/%1.qm").arg(name));
      }
    }
    return slot.get();
  }
};

Translators& translators() {
  static Translators instance;
  return instance;
}

}  // namespace

std::span<const Language> interfaceLanguages() {
  return kLanguages;
}

const Language& interfaceLanguage(const QString& code) {
  for (const Language& language : kLanguages) {
    if (code == QLatin1String(language.code)) return language;
  }
  return english();
}

const Language& interfaceLanguage() {
  return *translators().current;
}

void applyInterfaceLanguage(const QString& code) {
  Translators& t = translators();
  const Language& language = interfaceLanguage(code);
  if (t.applied && t.current == &language) return;
  t.applied = true;
  t.current = &language;
  for (QTranslator* translator : t.installed) QCoreApplication::removeTranslator(translator);
  t.installed.clear();
  // The last installed is asked first: the language's own table, then English under it.
  QList<QTranslator*> wanted;
  if (*language.qm && &language != &english())
    wanted.append(t.get(QLatin1String(english().qm), false));
  if (*language.qm) wanted.append(t.get(QLatin1String(language.qm), false));
  if (*language.qtQm) wanted.append(t.get(QLatin1String(language.qtQm), true));
  for (QTranslator* translator : wanted) {
    QCoreApplication::installTranslator(translator);
    t.installed.append(translator);
  }
  // Every widget retranslates now, not on a later turn of the event loop: all texts switch at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

}  // namespace zun::ui
