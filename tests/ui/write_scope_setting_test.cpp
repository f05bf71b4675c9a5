// What ZUN writes and how it gets the rights, as the settings drawer sets them: the write scope,
// the offer to switch off an entry that block mode would write twice, the first start in block
// mode, and a write that polkit refused. Real widgets over the real command layer in a temporary
// home.
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "core/system_hosts.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/overlays/switch_off_offer_box.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/toast.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;

namespace {

// The first start's copy of the hosts file, as the window names it.
const ui::EntryItem kOriginal{"0d5c8a3e-1111-4a4a-8b8b-0000000000aa", "系统原有配置",
                              "127.0.0.1 localhost\n", "on", true};

QString configText(const UiHome& home) {
  return readFile(home.dataFile(QStringLiteral("config/config.json")));
}

QString storedStatus(const UiHome& home, const QString& id) {
  CommandBridge bridge(home.context());
  const auto text = bridge.call_and_wait("get_data_json", OrderedJson::object());
  if (!text || !text->is_string()) return {};
  for (const auto& element : OrderedJson::parse(text->get<std::string>())) {
    if (element.value("id", std::string()) == id.toStdString()) {
      return QString::fromStdString(element.value("status", std::string()));
    }
  }
  return {};
}

void setAdvanced(const UiHome& home, const std::string& key, const std::string& value) {
  CommandBridge bridge(home.context());
  auto config = bridge.call_and_wait("get_config", OrderedJson::object());
  if (!config) return;
  (*config)["advanced"][key] = value;
  bridge.call_and_wait("update_config", OrderedJson{{"config", *config}});
}

QComboBox* box(ui::MainWindow& window, const char* name) {
  return window.setting()->findChild<QComboBox*>(QString::fromLatin1(name));
}

// Opens the drawer on the advanced tab, picks `value` in the list named `name`, and saves.
void saveChoice(Interface& ui, const char* name, const QString& value) {
  ui::Setting* panel = ui.window.setting();
  panel->onSetVisible(true);
  panel->selectTab(ui::Setting::kAdvancedTab);
  QComboBox* list = box(ui.window, name);
  list->setCurrentIndex(list->findData(value));
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
}

ui::SwitchOffOfferBox* offer(ui::MainWindow& window) {
  return window.findChild<ui::SwitchOffOfferBox*>(QStringLiteral("switchOffOfferBox"));
}

bool offerOpen(ui::MainWindow& window) {
  return offer(window) && offer(window)->isOpen();
}

}  // namespace

class WriteScopeSettingTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { hosts_write_test_hooks = {}; }
  void bothChoicesAreSavedAndTheDefaultsLeaveTheFile();
  void switchingToBlockOffersToSwitchTheCopyOff_data();
  void switchingToBlockOffersToSwitchTheCopyOff();
  void noOfferWhereNothingWouldBeWrittenTwice();
  void firstStartInBlockModeKeepsNoCopyOfTheFile();
  void aRefusalIsToldOnceAndAsksForNoPassword_data();
  void aRefusalIsToldOnceAndAsksForNoPassword();
};

void WriteScopeSettingTest::bothChoicesAreSavedAndTheDefaultsLeaveTheFile() {
  UiHome home;
  home.seed({kDev});
  home.setTheme("en-US", "light", "#667eea");
  const QString untouched = configText(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  ui::Setting* panel = ui.window.setting();
  panel->onSetVisible(true);
  panel->selectTab(ui::Setting::kAdvancedTab);
  QComboBox* scope = box(ui.window, "writeScope");
  QComboBox* elevation = box(ui.window, "elevation");
  QVERIFY(scope && elevation);
  QCOMPARE(scope->currentData().toString(), QStringLiteral("file"));
  QCOMPARE(elevation->currentData().toString(), QStringLiteral("auto"));
  // In the English window every choice is English.
  QCOMPARE((QStringList{scope->itemText(0), scope->itemText(1)}),
           (QStringList{QStringLiteral("The whole file"), QStringLiteral("Only ZUN's block")}));
  QCOMPARE(
      (QStringList{elevation->itemText(0), elevation->itemText(1), elevation->itemText(2)}),
      (QStringList{QStringLiteral("Automatic"), QStringLiteral("System authorisation (polkit)"),
                   QStringLiteral("sudo password")}));
  panel->onSetVisible(false);

  saveChoice(ui, "writeScope", QStringLiteral("block"));
  QTRY_VERIFY_WITH_TIMEOUT(configText(home).contains(QStringLiteral("\"writeScope\":\"block\"")),
                           5000);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  saveChoice(ui, "elevation", QStringLiteral("sudo"));
  QTRY_VERIFY_WITH_TIMEOUT(configText(home).contains(QStringLiteral("\"elevation\":\"sudo\"")),
                           5000);
  QVERIFY(configText(home).contains(QStringLiteral("\"writeScope\":\"block\"")));
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);

  // The drawer opens on what is saved; back at the defaults, config.json is as it was.
  panel->onSetVisible(true);
  QCOMPARE(scope->currentData().toString(), QStringLiteral("block"));
  QCOMPARE(elevation->currentData().toString(), QStringLiteral("sudo"));
  panel->onSetVisible(false);
  saveChoice(ui, "writeScope", QStringLiteral("file"));
  QTRY_VERIFY_WITH_TIMEOUT(!configText(home).contains(QStringLiteral("writeScope")), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  saveChoice(ui, "elevation", QStringLiteral("auto"));
  QTRY_COMPARE_WITH_TIMEOUT(configText(home), untouched, 5000);
}

void WriteScopeSettingTest::switchingToBlockOffersToSwitchTheCopyOff_data() {
  QTest::addColumn<bool>("accept");
  QTest::addRow("switched off") << true;
  QTest::addRow("kept on, with Escape") << false;
}

void WriteScopeSettingTest::switchingToBlockOffersToSwitchTheCopyOff() {
  QFETCH(bool, accept);
  UiHome home;
  // The hosts file held only "127.0.0.1 localhost" before ZUN wrote it; the first start kept
  // that text as an entry, and the file now holds ZUN's own whole-file write.
  home.seed({kOriginal, kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(!offer(ui.window));

  saveChoice(ui, "writeScope", QStringLiteral("block"));
  QTRY_VERIFY_WITH_TIMEOUT(offerOpen(ui.window), 5000);
  ui::SwitchOffOfferBox* question = offer(ui.window);
  QVERIFY(question->message()->text().contains(QStringLiteral("“系统原有配置”")));
  QVERIFY(!ui.window.setting()->isVisible());
  // The question holds the keyboard, as every box does.
  QTRY_VERIFY_WITH_TIMEOUT(question->isAncestorOf(QApplication::focusWidget()) ||
                               QApplication::focusWidget() == question,
                           5000);

  if (accept) {
    QTest::mouseClick(question->switchOffButton(), Qt::LeftButton);
    QVERIFY(!question->isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(storedStatus(home, kOriginal.id), QStringLiteral("off"), 5000);
    QVERIFY(!ui.window.sidebar()->rowFor(kOriginal.id)->toggle()->isChecked());
    // The save wrote only the block: the file's own line stays once, outside it.
    QTRY_COMPARE_WITH_TIMEOUT(home.hostsText(),
                              QStringLiteral("127.0.0.1 localhost\n# BEGIN ZUN MANAGED BLOCK\n"
                                             "127.0.0.1 dev.local\n# END ZUN MANAGED BLOCK\n"),
                              5000);
  } else {
    const QString before = home.hostsText();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!question->isOpen());
    QCOMPARE(storedStatus(home, kOriginal.id), QStringLiteral("on"));
    QVERIFY(ui.window.sidebar()->rowFor(kOriginal.id)->toggle()->isChecked());
    QCOMPARE(home.hostsText(), before);
  }

  // Saving the settings again in block mode asks nothing.
  QSignalSpy offered(&ui.state, &ui::AppState::switchOffOffered);
  saveChoice(ui, "elevation", QStringLiteral("sudo"));
  QTRY_VERIFY_WITH_TIMEOUT(configText(home).contains(QStringLiteral("\"elevation\":\"sudo\"")),
                           5000);
  QVERIFY(!offered.wait(500));
  QVERIFY(!question->isOpen());
}

void WriteScopeSettingTest::noOfferWhereNothingWouldBeWrittenTwice() {
  // The copy of the file is off, and the entry that is on holds other lines.
  ui::EntryItem original = kOriginal;
  original.status = QStringLiteral("off");
  original._status = false;
  UiHome home;
  home.seed({original, kDev});
  auto asked = std::make_shared<Recorder>();
  Interface ui(home, recording("hosts_outside_block", asked));
  QVERIFY(ui.startAndWait());
  QSignalSpy offered(&ui.state, &ui::AppState::switchOffOffered);

  saveChoice(ui, "writeScope", QStringLiteral("block"));
  // The window asked what block mode leaves outside, and found nothing to offer.
  QTRY_COMPARE_WITH_TIMEOUT(asked->size(), std::size_t(1), 5000);
  QVERIFY(!offered.wait(500));
  QVERIFY(!offerOpen(ui.window));
}

void WriteScopeSettingTest::firstStartInBlockModeKeepsNoCopyOfTheFile() {
  UiHome home;
  home.writeHosts("127.0.0.1 localhost\n192.168.65.2 host.docker.internal\n");
  {
    CommandBridge bridge(home.context());
    bridge.call_and_wait("init_data", OrderedJson::object());
  }
  setAdvanced(home, "writeScope", "block");
  Interface ui(home);
  // Ready once the start-up loads, the first start's copy included, are done.
  QVERIFY(ui.startAndWait());
  QVERIFY(ui.state.treeData().isEmpty());
  CommandBridge bridge(home.context());
  const auto stored = bridge.call_and_wait("get_data_json", OrderedJson::object());
  QVERIFY(stored && stored->is_string());
  QCOMPARE(OrderedJson::parse(stored->get<std::string>()).size(), std::size_t(0));
  QCOMPARE(home.hostsText(),
           QStringLiteral("127.0.0.1 localhost\n192.168.65.2 host.docker.internal\n"));
}

void WriteScopeSettingTest::aRefusalIsToldOnceAndAsksForNoPassword_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("message");
  QTest::addRow("Chinese") << "zh-CN" << QStringLiteral("未授权修改 hosts 文件");
  QTest::addRow("English") << "en-US" << QStringLiteral("Not authorised to change the hosts file");
}

void WriteScopeSettingTest::aRefusalIsToldOnceAndAsksForNoPassword() {
  QFETCH(QString, language);
  QFETCH(QString, message);
  UiHome home;
  home.seed({kDev, kTest});
  home.setTheme(language.toStdString(), "light", "#667eea");
  // As the command layer answers when polkit refused or the user dismissed its prompt.
  auto saves = std::make_shared<Recorder>();
  auto commands = default_commands();
  record(commands, "write_data_json", saves, [](const Context& context, const CallArgs& args) {
    // The entry is saved, as with every failed write; then the refusal.
    for (const auto& command : default_commands()) {
      if (command.name == "write_data_json") (void)command.body(context, args);
    }
    return Outcome(fail(kNotAuthorisedText));
  });
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  QSignalSpy asked(&ui.state, &ui::AppState::permissionDialogRequested);

  // Two saves in a row, both refused: one message.
  int answered = 0;
  for (const auto& [id, on] : {std::pair{kTest.id, true}, std::pair{kDev.id, false}}) {
    ui::EntryItem item = *ui.state.findItem(id);
    item._status = on;
    ui.state.onChangeMenuStatus(item, [&answered](const Outcome&) { ++answered; });
  }
  QTRY_COMPARE_WITH_TIMEOUT(answered, 2, 5000);
  QCOMPARE(saves->size(), std::size_t(2));
  QCOMPARE(ui.window.toasts()->texts(), QStringList{message});
  QCOMPARE(asked.count(), 0);
  QVERIFY(!ui.window.permissionDialog()->isOpen());
  QCOMPARE(storedStatus(home, kTest.id), QStringLiteral("on"));
  QCOMPARE(storedStatus(home, kDev.id), QStringLiteral("off"));
}

QTEST_MAIN(WriteScopeSettingTest)
#include "write_scope_setting_test.moc"
