// Light, dark and system modes, the accent and its tints, and the interface language.
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "ui/editor/code_editor.h"
#include "ui/list/context_menu.h"
#include "ui/list/sidebar.h"
#include "ui/look/style_sheet.h"
#include "ui/state/i18n.h"
#include "ui/window/header.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::AppState;
using ui::EntryItem;

namespace {

// The editor as drawn: its background and its first line's number in the colours of the
// "custom-dark" or "custom-light" theme.
bool editorDrawn(Interface& ui, bool dark) {
  // The check draws the widget itself, since the dark flag alone could change while the old
  // colours stay on the screen.
  auto* editor = ui.window.editor();
  const QImage image = editor->grab().toImage();
  // The sample lies ten pixels in from the bottom right corner, well away from the one short line
  // these tests open, so it shows the paper and no glyph.
  const QColor paper = image.pixelColor(image.width() - 10, image.height() - 10);
  const QColor expected = dark ? QColor("#1e1e1e") : QColor("#ffffff");
  // rgb() compares only red, green and blue, so a difference in how the two QColor values are
  // stored does not count.
  if (editor->isDarkTheme() != dark || paper.rgb() != expected.rgb()) {
    qWarning("editor drawn with %s (dark theme: %d), expected %s", qPrintable(paper.name()),
             int(editor->isDarkTheme()), qPrintable(expected.name()));
    return false;
  }
  return true;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the slot it is named after. Each test builds its own home and interface, so no stored settings
// pass from one to the next.
class ThemeTest : public QObject {
  Q_OBJECT
 private slots:
  void modeFollowsTheSettingAndTheSystem_data();
  void modeFollowsTheSettingAndTheSystem();
  void accentGivesTheTints_data();
  void accentGivesTheTints();
  void textsAreEnglishUntilTheSettingsLoad();
  void languageFollowsTheSetting_data();
  void languageFollowsTheSetting();
  void savingSwitchesLanguageModeAndAccentTogether();
  void styleSheetNamesOnlyKnownColours();
};

// "dark" is the mode expected after start-up, "afterSystemFlip" the one expected once the system's
// preference is reversed. Only the two "system" rows differ between them: with a light system they
// go from false to true.
void ThemeTest::modeFollowsTheSettingAndTheSystem_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("systemDark");
  QTest::addColumn<bool>("dark");
  QTest::addColumn<bool>("afterSystemFlip");
  QTest::addRow("system follows a light system") << "system" << false << false << true;
  QTest::addRow("system follows a dark system") << "system" << true << true << false;
  QTest::addRow("light stays light") << "light" << true << false << false;
  QTest::addRow("dark stays dark") << "dark" << false << true << true;
  // The system is dark here, so an unknown mode that followed the system would come out dark and
  // fail the row.
  QTest::addRow("an unknown mode is light") << "sepia" << true << false << false;
}

void ThemeTest::modeFollowsTheSettingAndTheSystem() {
  QFETCH(QString, stored);
  QFETCH(bool, systemDark);
  QFETCH(bool, dark);
  QFETCH(bool, afterSystemFlip);
  UiHome home({kDev}, {"zh-CN", stored.toStdString(), "#667eea"});
  Interface ui(home);
  // Set before start-up, so the first palette checked already rests on this preference.
  ui.system->setDark(systemDark);
  QVERIFY(ui.startAndWait());

  QCOMPARE(ui.window.currentPalette().dark, dark);
  QCOMPARE(ui.window.currentPalette().background, dark ? QColor("#141414") : QColor("#ffffff"));
  QCOMPARE(ui.state.codeTheme(), dark ? QStringLiteral("dark") : QStringLiteral("light"));
  // theme() keeps the stored word, even "system" or "sepia", while codeTheme() gives the mode it
  // comes to.
  QCOMPARE(ui.state.theme(), stored);
  QVERIFY(editorDrawn(ui, dark));

  // The editor keeps its text and cursor when the mode changes under it.
  ui.window.editor()->setFocus();
  // Ctrl+End puts the cursor behind the last character. The "?" typed after the switch then lands
  // at the end only if the cursor stayed there.
  QTest::keyClick(ui.window.editor(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(ui.window.editor(), "!");
  const QString text = ui.window.editor()->text();
  // No wait follows, so the palette, the code theme and the editor must all have changed by the
  // time setDark returns.
  ui.system->setDark(!systemDark);
  QCOMPARE(ui.window.currentPalette().dark, afterSystemFlip);
  QCOMPARE(ui.state.codeTheme(),
           afterSystemFlip ? QStringLiteral("dark") : QStringLiteral("light"));
  QVERIFY(editorDrawn(ui, afterSystemFlip));
  QCOMPARE(ui.window.editor()->text(), text);
  QTest::keyClicks(ui.window.editor(), "?");
  QCOMPARE(ui.window.editor()->text(), text + "?");
}

// The base of the tints has a column of its own because it can part from the accent: "#f00" gives
// the accent #ff0000 but leaves the tints on #667eea.
void ThemeTest::accentGivesTheTints_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QColor>("accent");
  QTest::addColumn<QColor>("tintBase");
  QTest::addRow("with a hash") << "#409eff" << QColor("#409eff") << QColor("#409eff");
  QTest::addRow("without a hash") << "409eff" << QColor("#409eff") << QColor("#409eff");
  QTest::addRow("upper case") << "#40AEFF" << QColor("#40aeff") << QColor("#40aeff");
  // Not six digits: it becomes the accent, the tints stay those of the default colour.
  QTest::addRow("a short colour keeps the tints")
      << "#f00" << QColor("#ff0000") << QColor("#667eea");
  QTest::addRow("empty keeps everything") << "" << QColor("#667eea") << QColor("#667eea");
}

void ThemeTest::accentGivesTheTints() {
  QFETCH(QString, stored);
  QFETCH(QColor, accent);
  QFETCH(QColor, tintBase);
  // The language is always given, because UiHome skips the whole theme without one. The row with
  // the empty colour therefore really stores an empty colour.
  UiHome home({kDev}, {"zh-CN", "light", stored.toStdString()});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  const ui::Palette& palette = ui.window.currentPalette();
  QCOMPARE(palette.accent.rgb(), accent.rgb());
  // Each step takes a tenth off the opacity: tint(0) is opaque, tint(3) has 0.7 and tint(9) has
  // 0.1. The small tolerance covers the rounding of alpha inside QColor.
  for (int k = 0; k < 10; ++k) {
    QCOMPARE(palette.tint(k).rgb(), tintBase.rgb());
    QVERIFY(qAbs(palette.tint(k).alphaF() - (1.0 - 0.1 * k)) < 0.001);
  }
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->isActive(), true);
}

void ThemeTest::textsAreEnglishUntilTheSettingsLoad() {
  // No theme is given, so the stored defaults apply; they are Chinese, as the last checks show.
  // English before that can only come from the settings not having loaded.
  UiHome home({kDev});
  auto gate = std::make_shared<Gate>();
  Interface ui(home, commandsWith("get_config", [gate](const Context& c, const CallArgs&) {
                 gate->wait();
                 return get_config(c);
               }));
  // A failed check returns early, and this guard, declared after the interface, then opens the
  // gate before the interface is taken down. The gate's own destructor would come too late, as the
  // command body inside the interface still shares it.
  const auto release = qScopeGuard([gate] { gate->open(); });
  ui.window.show();
  ui.window.start(200);
  // The entry opens while get_config is still held, which gives the header a tag to read before
  // any setting is known.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.menuId(), kDev.id, 5000);
  QCOMPARE(ui.window.findChild<ui::Header*>()->tagLabel()->text(), QStringLiteral("Writeable"));
  QCOMPARE(ui.window.findChild<ui::Header*>()->closeButton()->toolTip(), QStringLiteral("Close"));

  gate->open();
  QTRY_VERIFY_WITH_TIMEOUT(ui.state.sysConfigLoaded(), 5000);
  // Widgets hear of the new language through a posted event.
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.findChild<ui::Header*>()->tagLabel()->text(),
                            QStringLiteral("可写"), 2000);
  QCOMPARE(ui.window.findChild<ui::Header*>()->closeButton()->toolTip(), QStringLiteral("关闭"));
}

// Only the exact code "zh-CN" gives Chinese. Any other, even "zh-cn" in lower case, falls back to
// English.
void ThemeTest::languageFollowsTheSetting_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<bool>("chinese");
  QTest::addRow("Chinese") << "zh-CN" << true;
  QTest::addRow("English") << "en-US" << false;
  QTest::addRow("another code") << "fr-FR" << false;
  QTest::addRow("lower case zh-cn") << "zh-cn" << false;
}

void ThemeTest::languageFollowsTheSetting() {
  QFETCH(QString, language);
  QFETCH(bool, chinese);
  UiHome home({kDev}, {language.toStdString(), "light", "#667eea"});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  // Two truth values are compared, so the rows expecting English only require that the code is not
  // "zh-CN".
  QCOMPARE(ui::interfaceLanguage().code == QLatin1String("zh-CN"), chinese);
  auto pick = [&](const char* zh, const char* en) {
    return chinese ? QString::fromUtf8(zh) : QString::fromUtf8(en);
  };
  QCOMPARE(ui.window.findChild<ui::Header*>()->tagLabel()->text(), pick("可写", "Writeable"));
  QCOMPARE(ui.window.findChild<ui::Header*>()->maximizeButton()->toolTip(),
           pick("最大化", "Maximize"));
  QCOMPARE(ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("deleteItem")->text(),
           pick("删除", "Delete"));
  QCOMPARE(ui.window.permissionDialog()->cancelButton()->text(), pick("取消", "Cancel"));
  // Shown the same in both languages.
  QCOMPARE(ui.window.permissionDialog()->confirmButton()->text(), QStringLiteral("确认"));
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->systemRow()->title(), QStringLiteral("系统配置"));
  // Opening the built-in system entry turns the tag from writeable to read-only, so the other text
  // of the tag is checked too.
  ui.state.onChangeMenuId(AppState::ROOT_ID);
  QCOMPARE(ui.window.findChild<ui::Header*>()->titleLabel()->text(), QStringLiteral("系统配置"));
  QCOMPARE(ui.window.findChild<ui::Header*>()->tagLabel()->text(), pick("只读", "Read Only"));
  // Qt's own texts follow.
  QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), pick("复制(&C)", "&Copy"));
}

void ThemeTest::savingSwitchesLanguageModeAndAccentTogether() {
  // The start differs from the saved theme in language, mode and accent, so none of the later
  // checks can pass without the save.
  UiHome home({kDev}, {"en-US", "light", "#667eea"});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QCOMPARE(ui.window.findChild<ui::Header*>()->tagLabel()->text(), QStringLiteral("Writeable"));

  Config config = ui.state.sysConfig();
  config.theme = {"zh-CN", "dark", "#67c23a"};
  bool saved = false;
  ui.state.onUpdateConfig(config, [&](bool ok) { saved = ok; });
  QTRY_VERIFY_WITH_TIMEOUT(saved, 5000);
  // The save's callback may come before the widgets have heard of the language, so the tag gets a
  // wait of its own. Mode and accent are then compared without one.
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.findChild<ui::Header*>()->tagLabel()->text(),
                            QStringLiteral("可写"), 2000);
  QVERIFY(ui.window.currentPalette().dark);
  QCOMPARE(ui.window.currentPalette().accent, QColor("#67c23a"));
  QCOMPARE(ui.state.codeTheme(), QStringLiteral("dark"));
  QVERIFY(editorDrawn(ui, true));

  // A reset brings the defaults back the same way.
  ui.state.onResetConfig();
  // The system preference is still light, as Interface sets it, so a default of "light" and one of
  // "system" would both end in the light mode.
  QTRY_VERIFY_WITH_TIMEOUT(!ui.window.currentPalette().dark, 5000);
  QCOMPARE(ui.window.currentPalette().accent, QColor("#667eea"));
  QVERIFY(editorDrawn(ui, false));
}

// Every @name@ of the style resources is a colour the window fills in, in both modes, and the
// window wears the filled sheet.
void ThemeTest::styleSheetNamesOnlyKnownColours() {
  for (bool dark : {false, true}) {
    const QString sheet =
        ui::windowStyleSheet(ui::Palette::forMode(dark, QColor(QStringLiteral("#409eff"))));
    // These two selectors show that the sheet has real content; an empty sheet would have no
    // placeholder left either and would pass the next check for nothing.
    QVERIFY(sheet.contains(QStringLiteral("#dialogCard")));
    QVERIFY(sheet.contains(QStringLiteral("#settingPanel QComboBox")));
    // A placeholder that was not filled in still has its two @ signs, and the failure message
    // prints the first one found.
    const auto left = QRegularExpression(QStringLiteral("@[A-Za-z0-9]+@")).match(sheet);
    QVERIFY2(!left.hasMatch(), qPrintable(left.captured(0)));
  }
  UiHome home({});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // Building the sheet again from the window's own palette and comparing it whole shows that the
  // window wears exactly that sheet.
  QCOMPARE(ui.window.styleSheet(), ui::windowStyleSheet(ui.window.currentPalette()));
}

// The test class is declared in a source file, so the moc file has to be included below, or its
// Q_OBJECT members would not link.
QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
