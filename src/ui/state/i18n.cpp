#include "ui/state/i18n.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>

namespace zun::ui {
namespace {

struct Translators {
  QTranslator english;
  QTranslator qtChinese;
  bool loaded = false;
  bool chinese = false;
  bool applied = false;
};

Translators& translators() {
  static Translators instance;
  if (!instance.loaded) {
    instance.loaded = true;
    // Built into the program; a failure here is a build fault, so the texts just stay Chinese.
    (void)instance.english.load(QStringLiteral(":/i18n/zun_en.qm"));
    (void)instance.qtChinese.load(QStringLiteral("qtbase_zh_CN"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
  return instance;
}

}  // namespace

void applyInterfaceLanguage(const QString& code) {
  Translators& t = translators();
  const bool chinese = code == QLatin1String("zh-CN");
  if (t.applied && t.chinese == chinese) return;
  t.applied = true;
  t.chinese = chinese;
  if (chinese) {
    QCoreApplication::removeTranslator(&t.english);
    QCoreApplication::installTranslator(&t.qtChinese);
  } else {
    QCoreApplication::removeTranslator(&t.qtChinese);
    QCoreApplication::installTranslator(&t.english);
  }
  // Every widget retranslates now, not on a later turn of the event loop: all texts switch at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

bool interfaceIsChinese() {
  return translators().chinese;
}

}  // namespace zun::ui
