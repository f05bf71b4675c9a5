// The settings drawer driven as a user would: real widgets over the real command layer in a
// temporary home.
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ui/list/sidebar.h"
#include "ui/overlays/confirm_reset_box.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/state/i18n.h"
#include "ui/window/header.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::Setting;

namespace {

// Holds every call of one command until the gate opens; the command's own body then runs.
void hold(std::vector<CommandSpec>& commands, const std::string& name, std::shared_ptr<Gate> gate) {
  // Wrapping goes by name and does not stop at the first match. A name that matches nothing leaves
  // the list unchanged, and the test then runs without a gate.
  for (auto& command : commands) {
    if (command.name != name) continue;
    // The old body is copied out before the assignment below; a wrapper that read command.body
    // when called would call itself without end. The shared pointer keeps the gate alive for as
    // long as a command can still wait on it.
    auto inner = command.body;
    command.body = [gate, inner](const Context& context, const CallArgs& args) {
      gate->wait();
      return inner(context, args);
    };
  }
}

// Turns a tab key into its position and clicks the middle of that tab, so the switch goes through
// the strip's own mouse handling. The key must be in tabList(): indexOf gives -1 for an unknown
// one.
void clickTab(Setting* panel, const QString& key) {
  const int index = int(panel->tabList().indexOf(key));
  QTest::mouseClick(panel->tabStrip(), Qt::LeftButton, {},
                    panel->tabStrip()->tabRect(index).center());
}

// Matches the item's data, not its label, so "dark" finds the same entry in each interface
// language. setCurrentIndex emits currentIndexChanged but not activated, and emits nothing if the
// value is already current. A failed QVERIFY leaves only this helper, not the calling test.
void choose(QComboBox* box, const QString& value) {
  const int index = box->findData(value);
  QVERIFY(index >= 0);
  box->setCurrentIndex(index);
}

// Digs one theme field out of a recorded update_config call, laid out as config, theme, key. A
// missing level throws instead of passing as an empty value.
QString themeField(const OrderedJson& call, const char* key) {
  return QString::fromStdString(call.at("config").at("theme").at(key).get<std::string>());
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// Qt Test runs each private slot as a test, apart from those ending in _data: these fill a table
// for the slot of the same name, which runs once per row and reads it with QFETCH. Each test
// builds its own home first and the interface on top of it, so no settings carry over from one row
// or test to the next.
class SettingsPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void closesByCloseButtonsOverlayAndEscape_data();
  void closesByCloseButtonsOverlayAndEscape();
  void tabIsKeptBetweenOpenings();
  void footerFollowsTheTab_data();
  void footerFollowsTheTab();
  void savingSendsTheWholeRecordThenReloadsAndCloses();
  void savingSettingsThatNeverLoadedStoresTheDefaultsForTheRest();
  void unsavedLanguageStaysOutOfTheInterface();
  void resetClosesAtOnceAndTheDefaultsFollow();
  void exportUsesTheShownTypeAndStaysOpen_data();
  void exportUsesTheShownTypeAndStaysOpen();
  void pathFieldsAreReadOnlyAndShowTheRecord();
  void presetColourShowsAtOnceAndAppliesOnSave_data();
  void presetColourShowsAtOnceAndAppliesOnSave();
  void dismissingThePickerKeepsTheColour();
  void clearedColourSavesTheColourTheSettingsHad();
  void textsFollowTheLanguage_data();
  void textsFollowTheLanguage();
};

void SettingsPanelTest::closesByCloseButtonsOverlayAndEscape_data() {
  QTest::addColumn<QString>("how");
  QTest::addRow("header close button") << "header";
  QTest::addRow("footer close button") << "footer";
  QTest::addRow("click on the dimmed window") << "overlay";
  QTest::addRow("Escape from a field") << "escape";
}

void SettingsPanelTest::closesByCloseButtonsOverlayAndEscape() {
  QFETCH(QString, how);
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  QVERIFY(!panel->isVisible());

  ui.state.onOpenSetting();
  QVERIFY(panel->isVisible());
  // The panel covers the whole window and the drawer is only its right part, which is why a press
  // on the panel left of the drawer counts as a press on the dimmed window.
  QCOMPARE(panel->geometry(), ui.window.rect());
  // Slid in from the right: 500 px wide and as high as the window.
  const QRect docked(ui.window.width() - 500, 0, 500, ui.window.height());
  // The drawer is still moving when the panel becomes visible, so its place is polled. The clicks
  // below rely on it having arrived.
  QTRY_COMPARE_WITH_TIMEOUT(panel->drawer()->geometry(), docked, 2000);
  // A press inside the drawer that no field takes leaves it open.
  QTest::mouseClick(panel, Qt::LeftButton, {}, docked.center());
  QVERIFY(panel->isVisible());

  if (how == QLatin1String("header")) {
    QTest::mouseClick(panel->headerCloseButton(), Qt::LeftButton);
  } else if (how == QLatin1String("footer")) {
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  } else if (how == QLatin1String("overlay")) {
    // Halfway between the window's left edge and the drawer: in a window 1200 px wide the drawer
    // starts at 700 and the press lands at x = 350. The window has to be wider than 500 px for
    // such a spot to exist.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(docked.left() / 2, docked.center().y()));
  } else {
    // The key is sent to a field inside the drawer, so closing must also work when the panel
    // itself is not the widget that receives Escape.
    QTest::keyClick(panel->languageBox(), Qt::Key_Escape);
  }
  // Checked without waiting: each way of closing has to hide the panel within the same event.
  QVERIFY(!panel->isVisible());
}

void SettingsPanelTest::tabIsKeptBetweenOpenings() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  // These are the untranslated keys. Their order is also the order of the strip's titles and of
  // the pages, so the position of a key serves as index for all three.
  QCOMPARE(panel->tabList(), QStringList({"ThemeConfig", "Advanced", "About"}));

  ui.state.onOpenSetting();
  QCOMPARE(panel->tabActive(), QStringLiteral("ThemeConfig"));
  QCOMPARE(panel->tabStrip()->titles(), QStringList({"主题配置", "高级功能", "关于软件"}));
  clickTab(panel, Setting::kAdvancedTab);
  QCOMPARE(panel->tabActive(), Setting::kAdvancedTab);
  // Advanced is the second key, hence page 1.
  QCOMPARE(panel->pages()->currentIndex(), 1);
  QVERIFY(panel->hostPathField()->isVisible());

  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  // The same panel object is shown again, so the tab must survive in it while hidden; opening must
  // not go back to the first tab.
  ui.state.onOpenSetting();
  QCOMPARE(panel->tabActive(), Setting::kAdvancedTab);
  QCOMPARE(panel->tabStrip()->current(), 1);
  QVERIFY(panel->hostPathField()->isVisible());
}

void SettingsPanelTest::footerFollowsTheTab_data() {
  QTest::addColumn<QString>("tab");
  QTest::addColumn<bool>("footer");
  QTest::addColumn<bool>("exporting");
  QTest::addRow("theme tab: no export") << Setting::kThemeTab << true << false;
  QTest::addRow("advanced tab: with export") << Setting::kAdvancedTab << true << true;
  // With no footer there is nothing to hold the export and import buttons either, so the last
  // column is false as well.
  QTest::addRow("about page: no footer") << Setting::kAboutTab << false << false;
}

void SettingsPanelTest::footerFollowsTheTab() {
  QFETCH(QString, tab);
  QFETCH(bool, footer);
  QFETCH(bool, exporting);
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();
  clickTab(panel, tab);

  // isVisible() is true only when the parents are shown too, so a button inside a hidden footer
  // counts as hidden whatever its own setting.
  QCOMPARE(panel->footerBar()->isVisible(), footer);
  QCOMPARE(panel->exportButton()->isVisible(), exporting);
  // Looked up by object name, so renaming the widget breaks this lookup.
  auto* importButton = panel->findChild<QPushButton*>(QStringLiteral("settingImport"));
  QCOMPARE(importButton->isVisible(), exporting);
  if (!footer) return;
  // Right-aligned, in this order, each in its own style.
  QList<QPushButton*> order{panel->closeButton(), panel->resetButton()};
  // Export and import sit between reset and save. On the theme tab they are left out of the list,
  // because the geometry of hidden buttons says nothing about the layout.
  if (exporting) order.append({panel->exportButton(), importButton});
  order.append(panel->saveButton());
  for (qsizetype i = 1; i < order.size(); ++i) {
    QVERIFY(order[i - 1]->geometry().right() < order[i]->geometry().left());
  }
  // QRect::right() is the last pixel inside, x + width - 1. In a bar 500 px wide, the save button
  // ends at pixel 479, which leaves pixels 480 to 499, a margin of 20 px.
  QCOMPARE(order.last()->geometry().right(), panel->footerBar()->width() - 21);
  QCOMPARE(panel->closeButton()->text(), QStringLiteral("关闭"));
  QCOMPARE(panel->resetButton()->text(), QStringLiteral("重置"));
  // A hidden button still has its text, so the export and import labels are checked on the theme
  // tab too.
  QCOMPARE(panel->exportButton()->text(), QStringLiteral("导出"));
  QCOMPARE(importButton->text(), QStringLiteral("导入"));
  QCOMPARE(panel->saveButton()->text(), QStringLiteral("保存"));
  QVERIFY(!panel->closeButton()->property("primary").toBool());
  QVERIFY(panel->resetButton()->property("danger").toBool());
  QVERIFY(panel->exportButton()->property("warning").toBool());
  QVERIFY(panel->saveButton()->property("primary").toBool());
}

void SettingsPanelTest::savingSendsTheWholeRecordThenReloadsAndCloses() {
  UiHome home;
  home.seed({kDev});
  home.setTheme("zh-CN", "light", "#667eea");
  auto calls = std::make_shared<Recorder>();
  auto gate = std::make_shared<Gate>();
  auto commands = default_commands();
  // Holding the write keeps the panel busy for as long as the checks below need; otherwise the
  // save could be over before they run.
  hold(commands, "update_config", gate);
  record(commands, "update_config", calls);
  // Reads and writes go into one recorder, so the snapshot shows the order between the two
  // commands, not just how often each ran.
  record(commands, "get_config", calls);
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();

  choose(panel->languageBox(), QStringLiteral("en-US"));
  choose(panel->themeBox(), QStringLiteral("dark"));
  // A click toggles, so finding removeDuplicates on below relies on it having started off.
  panel->removeDuplicatesSwitch()->click();
  // Only the working copies change until the save.
  QCOMPARE(ui.state.language(), QStringLiteral("en-US"));
  QCOMPARE(ui.state.theme(), QStringLiteral("dark"));
  // Language and theme have working copies of their own, and sysConfig keeps the stored values
  // until the save. The switch is different: it writes straight into sysConfig, as the next check
  // shows.
  QCOMPARE(qs(ui.state.sysConfig().theme.language), QStringLiteral("zh-CN"));
  QVERIFY(ui.state.sysConfig().advanced.removeDuplicates);
  // Calls made before the save are skipped by counting from here. If 2 were recorded, those of the
  // save are seen[2], seen[3] and seen[4].
  const std::size_t before = calls->size();

  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  // Busy until the reload has answered; closing stays possible.
  QVERIFY(panel->saveLoading());
  QVERIFY(!panel->saveButton()->isEnabled());
  QVERIFY(!panel->resetButton()->isEnabled());
  QVERIFY(panel->closeButton()->isEnabled());
  QVERIFY(panel->isVisible());
  gate->open();
  // The panel hides only at the end of the chain, so this wait also ensures that all the recorded
  // calls are in.
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  QVERIFY(!panel->saveLoading());
  QVERIFY(panel->saveButton()->isEnabled());

  // The settings as stored are read first (another program may have changed them), then the
  // whole record is written, then read again.
  const auto seen = calls->snapshot();
  // An exact count, so a second write or an extra reload fails here too.
  QCOMPARE(seen.size(), before + 3);
  QVERIFY(seen[before].empty());
  const OrderedJson& update = seen[before + 1];
  QCOMPARE(themeField(update, "language"), QStringLiteral("en-US"));
  QCOMPARE(themeField(update, "theme"), QStringLiteral("dark"));
  // The colour was never touched, yet it has to be sent: the write carries the whole record, not
  // only the changed fields.
  QCOMPARE(themeField(update, "themeColor"), QStringLiteral("#667eea"));
  QCOMPARE(update.at("config").at("advanced").at("removeDuplicates").get<bool>(), true);
  // Then the reload, which takes no arguments.
  QVERIFY(seen[before + 2].empty());

  QVERIFY(ui.window.currentPalette().dark);
  QCOMPARE(ui.state.codeTheme(), QStringLiteral("dark"));
  QVERIFY(!(ui::interfaceLanguage().code == QLatin1String("zh-CN")));
  // The language is already switched at this point, but the widgets may take up their new texts a
  // little later, so these are polled.
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.header()->tagLabel()->text(), QStringLiteral("Writeable"),
                            2000);
  QTRY_COMPARE_WITH_TIMEOUT(panel->saveButton()->text(), QStringLiteral("Save"), 2000);
  QCOMPARE(panel->heading()->text(), QStringLiteral("System Settings"));
}

void SettingsPanelTest::savingSettingsThatNeverLoadedStoresTheDefaultsForTheRest() {
  UiHome home;
  home.seed({kDev});
  {
    // The inner block closes the file, and so flushes it to disk, before the interface reads it.
    QFile config(home.dataFile(QStringLiteral("config/config.json")));
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // JSON cut off in the middle cannot be parsed, so loading the settings fails while the window
    // still starts.
    config.write("{\"theme\": ");
  }
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(!ui.state.sysConfigLoaded());

  // The user picks the dark mode and saves; everything else was never shown to them.
  QTest::mouseClick(ui.window.header()->findChild<ui::ToolIcon*>("settingsIcon"), Qt::LeftButton);
  Setting* panel = ui.window.setting();
  choose(panel->themeBox(), QStringLiteral("dark"));
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  // Turns true only when the reload after the write has succeeded, so the file can be read from
  // here on.
  QTRY_VERIFY_WITH_TIMEOUT(ui.state.sysConfigLoaded(), 5000);

  // Taken for this same home, because the defaults include paths that depend on the context.
  const Config defaults = default_config(home.context());
  auto stored = read_config(home.context());
  // The error may be read only when there is no value, hence the condition in the message.
  QVERIFY2(stored.has_value(), stored ? "" : stored.error().c_str());
  QCOMPARE(qs(stored->theme.theme), QStringLiteral("dark"));
  QCOMPARE(qs(stored->theme.language), qs(defaults.theme.language));
  QCOMPARE(qs(stored->theme.themeColor), qs(defaults.theme.themeColor));
  QCOMPARE(stored->advanced, defaults.advanced);
  // The comparison above would also hold if the paths were empty on both sides; this rules that
  // out.
  QVERIFY(!stored->advanced.hostPath.empty() && !stored->advanced.dataPath.empty());
  // Loaded now, and applied.
  QVERIFY(ui.window.currentPalette().dark);
}

void SettingsPanelTest::unsavedLanguageStaysOutOfTheInterface() {
  UiHome home;
  home.seed({kDev});
  home.setTheme("zh-CN", "light", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();

  ui.state.onOpenSetting();
  QCOMPARE(panel->languageBox()->currentData().toString(), QStringLiteral("zh-CN"));
  choose(panel->languageBox(), QStringLiteral("en-US"));
  choose(panel->themeBox(), QStringLiteral("dark"));
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);

  // Closing without saving leaves two states side by side: the interface stays with the stored
  // language and theme, while the working copies keep the user's choice.
  QVERIFY((ui::interfaceLanguage().code == QLatin1String("zh-CN")));
  QVERIFY(!ui.window.currentPalette().dark);
  QCOMPARE(ui.window.header()->tagLabel()->text(), QStringLiteral("可写"));
  QCOMPARE(qs(ui.state.sysConfig().theme.language), QStringLiteral("zh-CN"));
  QCOMPARE(ui.state.language(), QStringLiteral("en-US"));

  ui.state.onOpenSetting();
  // The boxes are filled from the working copies and the button's text from the interface
  // language, so English is selected in a drawer that is still Chinese.
  QCOMPARE(panel->languageBox()->currentText(), QStringLiteral("English"));
  QCOMPARE(panel->themeBox()->currentData().toString(), QStringLiteral("dark"));
  QCOMPARE(panel->saveButton()->text(), QStringLiteral("保存"));
}

void SettingsPanelTest::resetClosesAtOnceAndTheDefaultsFollow() {
  UiHome home;
  home.seed({kDev});
  // Each of the three values differs from its default (zh-CN, system, #667eea), so each check
  // after the reset shows a real change.
  home.setTheme("en-US", "dark", "#67c23a");
  auto gate = std::make_shared<Gate>();
  auto commands = default_commands();
  hold(commands, "reset_config", gate);
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  QVERIFY(ui.window.currentPalette().dark);
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();

  // "重置" asks first; cancelling leaves everything as it was.
  QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
  auto* confirm = ui.window.findChild<ui::ConfirmResetBox*>();
  QVERIFY(confirm && confirm->isOpen());
  QVERIFY(panel->isVisible());
  QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
  QVERIFY(!confirm->isOpen());
  QVERIFY(panel->isVisible());
  QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
  QVERIFY(confirm->isOpen());
  QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
  QVERIFY(!confirm->isOpen());
  QVERIFY(!panel->isVisible());
  // The reset does not use the busy flag of save and export; the drawer is simply gone while the
  // command runs in the background.
  QVERIFY(!panel->saveLoading());
  // Nothing has changed yet: the command is still running.
  QVERIFY(ui.window.currentPalette().dark);
  QVERIFY(!(ui::interfaceLanguage().code == QLatin1String("zh-CN")));

  gate->open();
  // The language change is the sign that the defaults have been loaded and applied.
  QTRY_VERIFY_WITH_TIMEOUT((ui::interfaceLanguage().code == QLatin1String("zh-CN")), 5000);
  // The default theme is "system", so this result also takes a test platform that does not report
  // a dark scheme.
  QVERIFY(!ui.window.currentPalette().dark);
  QCOMPARE(ui.window.currentPalette().accent, QColor("#667eea"));
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.header()->tagLabel()->text(), QStringLiteral("可写"), 2000);
  QCOMPARE(ui.state.language(), QStringLiteral("zh-CN"));
  QCOMPARE(ui.state.theme(), QStringLiteral("system"));

  // Reopening shows that the working copies were replaced too, and that the drawer does not bring
  // back the values from before the reset.
  ui.state.onOpenSetting();
  QCOMPARE(panel->colorText()->text(), QStringLiteral("#667eea"));
  QCOMPARE(panel->languageBox()->currentData().toString(), QStringLiteral("zh-CN"));
}

void SettingsPanelTest::exportUsesTheShownTypeAndStaysOpen_data() {
  QTest::addColumn<QString>("type");
  QTest::addRow("JSON") << "json";
  QTest::addRow("YAML") << "yaml";
}

void SettingsPanelTest::exportUsesTheShownTypeAndStaysOpen() {
  QFETCH(QString, type);
  UiHome home;
  home.seed({kDev});
  auto exports = std::make_shared<Recorder>();
  auto gate = std::make_shared<Gate>();
  auto commands = default_commands();
  // This body waits at the gate and then answers null without writing a file. The test is about
  // the arguments and the state of the panel, not about the exported data.
  record(commands, "export_config_data", exports, [gate](const Context&, const CallArgs&) {
    gate->wait();
    return Outcome(OrderedJson(nullptr));
  });
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  const QString target = home.dataFile(QStringLiteral("backup"));
  // Answers in place of the file dialog, which would otherwise wait for a user.
  ui.state.setSaveFileDialog([&](const QString&, const QString&) { return target; });
  QSignalSpy successes(&ui.state, &ui::AppState::successToast);
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();
  clickTab(panel, Setting::kAdvancedTab);

  choose(panel->exportTypeBox(), type);
  QTest::mouseClick(panel->exportButton(), Qt::LeftButton);
  QVERIFY(panel->saveLoading());
  QVERIFY(!panel->exportButton()->isEnabled());
  gate->open();
  QTRY_VERIFY_WITH_TIMEOUT(!panel->saveLoading(), 5000);
  QVERIFY(panel->exportButton()->isEnabled());
  QVERIFY(panel->isVisible());
  // Exactly one message: the export reports its success once, and the spy has counted since before
  // the click.
  QCOMPARE(successes.size(), 1);

  const auto call = exports->snapshot().at(0);
  QCOMPARE(QString::fromStdString(call["exportType"].get<std::string>()), type);
  QCOMPARE(QString::fromStdString(call["filePath"].get<std::string>()), target);
  // The choice was used without being saved.
  QVERIFY(readFile(home.dataFile(QStringLiteral("config/config.json")))
              .contains(QStringLiteral("\"exportType\":\"default\"")));
}

void SettingsPanelTest::pathFieldsAreReadOnlyAndShowTheRecord() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();
  clickTab(panel, Setting::kAdvancedTab);

  // A reference into the state, not a copy, so the comparisons below use the record as it is at
  // that moment.
  const auto& advanced = ui.state.sysConfig().advanced;
  QCOMPARE(QString::fromStdString(advanced.dataPath),
           QString::fromStdString(home.context().data_dir));
  for (QLineEdit* field : {panel->hostPathField(), panel->dataPathField()}) {
    QVERIFY(field->isReadOnly());
    const QString shown = field->text();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "x");
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), shown);
  }
  QCOMPARE(panel->hostPathField()->text(), QString::fromStdString(advanced.hostPath));
  QCOMPARE(panel->dataPathField()->text(), QString::fromStdString(advanced.dataPath));
  // The placeholder is a property of its own and can be read although the filled field does not
  // show it.
  QCOMPARE(panel->hostPathField()->placeholderText(), QStringLiteral("请输入主机路径"));
  QCOMPARE(panel->dataPathField()->placeholderText(), QStringLiteral("请输入数据路径"));
}

void SettingsPanelTest::presetColourShowsAtOnceAndAppliesOnSave_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("color");
  // The index counts from 0 in ColorPanel::presets(): 5 is the sixth colour and 11 the last of
  // twelve.
  QTest::addRow("green") << 5 << "#43e97b";
  QTest::addRow("deep purple") << 9 << "#330867";
  QTest::addRow("pale pink, the last") << 11 << "#fed6e3";
}

void SettingsPanelTest::presetColourShowsAtOnceAndAppliesOnSave() {
  QFETCH(int, index);
  QFETCH(QString, color);
  UiHome home;
  home.seed({kDev});
  home.setTheme("zh-CN", "light", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();
  QCOMPARE(panel->colorSwatch()->color(), QStringLiteral("#667eea"));
  QCOMPARE(panel->colorText()->text(), QStringLiteral("#667eea"));
  QCOMPARE(panel->colorSwatch()->size(), QSize(40, 24));
  // Fixes the order of the presets, on which the indexes in the data table depend.
  QCOMPARE(ui::ColorPanel::presets(),
           QStringList({"#667eea", "#764ba2", "#f093fb", "#4facfe", "#00f2fe", "#43e97b", "#fa709a",
                        "#fee140", "#30cfd0", "#330867", "#a8edea", "#fed6e3"}));

  ui::ColorPicker* picker = panel->colorPicker();
  QTest::mouseClick(picker, Qt::LeftButton);
  QVERIFY(picker->isPanelOpen());
  // Picking a preset only fills the hex field; OK hands the colour over to the settings.
  QTest::mouseClick(picker->panel()->presetButton(index), Qt::LeftButton);
  QCOMPARE(picker->panel()->hexField()->text(), color);
  QTest::mouseClick(picker->panel()->okButton(), Qt::LeftButton);
  QVERIFY(!picker->isPanelOpen());

  QCOMPARE(panel->colorSwatch()->color(), color);
  QCOMPARE(panel->colorText()->text(), color);
  // The chosen colour goes straight into sysConfig, unlike language and theme, while the palette
  // keeps the old accent until the save.
  QCOMPARE(QString::fromStdString(ui.state.sysConfig().theme.themeColor), color);
  QCOMPARE(ui.window.currentPalette().accent, QColor("#667eea"));

  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  QCOMPARE(ui.window.currentPalette().accent, QColor(color));
  // Tint 9 is the accent itself. rgb() compares 8-bit channels, so small differences in QColor's
  // finer internal values do not matter.
  QCOMPARE(ui.window.currentPalette().tint(9).rgb(), QColor(color).rgb());
}

void SettingsPanelTest::dismissingThePickerKeepsTheColour() {
  UiHome home;
  home.seed({kDev});
  home.setTheme("zh-CN", "light", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();
  ui::ColorPicker* picker = panel->colorPicker();

  // Escape closes the picker, not the drawer.
  QTest::mouseClick(picker, Qt::LeftButton);
  // Preset 1 is #764ba2. It is picked but never confirmed, so it would show up below if closing
  // the picker applied it.
  QTest::mouseClick(picker->panel()->presetButton(1), Qt::LeftButton);
  QTest::keyClick(picker->panel(), Qt::Key_Escape);
  QVERIFY(!picker->isPanelOpen());
  QVERIFY(panel->isVisible());
  QCOMPARE(panel->colorText()->text(), QStringLiteral("#667eea"));

  // So does a press elsewhere in the drawer.
  QTest::mouseClick(picker, Qt::LeftButton);
  // Another preset than before, #f093fb, so a colour that slips through can be traced to its step.
  QTest::mouseClick(picker->panel()->presetButton(2), Qt::LeftButton);
  // The heading lies inside the drawer, so this press must close the picker alone.
  QTest::mouseClick(panel->heading(), Qt::LeftButton);
  QVERIFY(!picker->isPanelOpen());
  QVERIFY(panel->isVisible());
  QCOMPARE(panel->colorSwatch()->color(), QStringLiteral("#667eea"));
  QCOMPARE(qs(ui.state.sysConfig().theme.themeColor), QStringLiteral("#667eea"));
}

void SettingsPanelTest::clearedColourSavesTheColourTheSettingsHad() {
  UiHome home;
  home.seed({kDev});
  // Not the default #667eea, so that falling back to the colour the settings had can be told from
  // falling back to the default.
  home.setTheme("zh-CN", "light", "#43e97b");
  auto updates = std::make_shared<Recorder>();
  Interface ui(home, recording("update_config", updates));
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();

  ui::ColorPicker* picker = panel->colorPicker();
  QTest::mouseClick(picker, Qt::LeftButton);
  // Clear takes effect at once, without OK: it closes the picker and empties the value, the swatch
  // and the working record.
  QTest::mouseClick(picker->panel()->clearButton(), Qt::LeftButton);
  QVERIFY(!picker->isPanelOpen());
  // A null QString equals an empty one in this comparison, so either passes.
  QCOMPARE(picker->value(), QString());
  QCOMPARE(panel->colorSwatch()->color(), QString());
  QCOMPARE(panel->colorText()->text(), QString());
  QCOMPARE(qs(ui.state.sysConfig().theme.themeColor), QStringLiteral(""));

  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  // The empty colour is replaced before the write: the command already receives #43e97b. Only
  // update_config is recorded here, so entry 0 is the save.
  QCOMPARE(themeField(updates->snapshot().at(0), "themeColor"), QStringLiteral("#43e97b"));
  QCOMPARE(qs(ui.state.sysConfig().theme.themeColor), QStringLiteral("#43e97b"));
  QCOMPARE(ui.window.currentPalette().accent, QColor("#43e97b"));
}

void SettingsPanelTest::textsFollowTheLanguage_data() {
  QTest::addColumn<QString>("language");
  QTest::addRow("Chinese") << "zh-CN";
  QTest::addRow("English") << "en-US";
}

void SettingsPanelTest::textsFollowTheLanguage() {
  QFETCH(QString, language);
  const bool chinese = language == QLatin1String("zh-CN");
  // The literals are UTF-8 bytes, so they must be decoded with fromUtf8 for the Chinese texts to
  // come out right.
  auto pick = [&](const char* zh, const char* en) { return QString::fromUtf8(chinese ? zh : en); };
  UiHome home;
  home.seed({kDev});
  // Stored before the interface starts, so the texts are right from the first load and need no
  // polling.
  home.setTheme(language.toStdString(), "light", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();

  QCOMPARE(panel->heading()->text(), pick("系统设置", "System Settings"));
  QCOMPARE(panel->tabStrip()->titles(),
           QStringList({pick("主题配置", "Theme Configuration"), pick("高级功能", "Advanced"),
                        pick("关于软件", "About Software")}));
  QCOMPARE(panel->themeBox()->itemText(0), pick("跟随系统", "Follow System"));
  QCOMPARE(panel->exportTypeBox()->itemText(0), pick("默认", "Default"));
  // Languages are listed under their own names, so this entry stays the same in both rows.
  QCOMPARE(panel->languageBox()->itemText(0), QStringLiteral("中文"));
  // This placeholder has no English row.
  QCOMPARE(panel->themeBox()->placeholderText(), QStringLiteral("请选择主题"));
  // The picker's panel exists and is translated without having been opened.
  QCOMPARE(panel->colorPicker()->panel()->okButton()->text(), pick("确定", "OK"));
  QCOMPARE(panel->colorPicker()->panel()->clearButton()->text(), pick("清空", "Clear"));
  // Only a part of the introduction is compared, so the text around this sentence may change
  // freely.
  QVERIFY(panel->introText()->text().contains(
      pick("zun 是一款用于管理 host 文件的软件，支持 Windows、Mac、Linux系统。",
           "zun is a software for managing host files, supports Windows, Mac, Linux systems.")));
}

// Supplies main() with a QApplication. As the Q_OBJECT class is defined in this .cpp, the moc
// output has to be included after it, or its slots would have no meta-object code.
QTEST_MAIN(SettingsPanelTest)
#include "settings_panel_test.moc"
