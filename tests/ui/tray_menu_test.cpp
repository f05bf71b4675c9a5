// The tray menu and what closing the window does, driven without a tray: the menu is made either
// way, and a test hook answers whether the desktop has a tray.
#include <QActionGroup>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/list/sidebar.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/state/i18n.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/toast.h"
#include "ui/window/tray_menu.h"
#include "ui/window/window_actions.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::AppState;
using ui::EntryItem;
using ui::TrayMenu;

namespace {

const char* const kStaging = "3e9d1c7b-3131-4c4c-8d8d-000000000001";
const char* const kProduction = "3e9d1c7b-3131-4c4c-8d8d-000000000002";
const char* const kAds = "3e9d1c7b-3131-4c4c-8d8d-000000000003";
const char* const kPrimary = "3e9d1c7b-3131-4c4c-8d8d-000000000004";
const char* const kReplica = "3e9d1c7b-3131-4c4c-8d8d-000000000005";
const char* const kMirror = "3e9d1c7b-3131-4c4c-8d8d-000000000006";

OrderedJson entry(const char* id, const char* name, bool on, const char* group = nullptr) {
  OrderedJson data{{"id", id},
                   {"name", name},
                   {"content", std::string("10.0.0.1 ") + name + ".example"},
                   {"status", on ? "on" : "off"}};
  if (group) data["group"] = group;
  return data;
}

// In the list's order: staging (env, on), ads (on), production (env), primary (db, on),
// replica (db), mirror.
void seedList(const UiHome& home) {
  home.seed({});
  CommandBridge bridge(home.context());
  for (const OrderedJson& data :
       {entry(kStaging, "staging", true, "env"), entry(kAds, "ads & trackers", true),
        entry(kProduction, "production", false, "env"), entry(kPrimary, "primary", true, "db"),
        entry(kReplica, "replica", false, "db"), entry(kMirror, "mirror", false)}) {
    bridge.call_and_wait("write_data_json", OrderedJson{{"data", data}});
  }
}

Json storedEntry(const UiHome& home, const char* id) {
  const Json list = Json::parse(
      readFile(home.dataFile(QStringLiteral("data/data.json"))).toStdString(), nullptr, false);
  for (const Json& element : list) {
    if (element.value("id", "") == id) return element;
  }
  return Json();
}

std::string statusOf(const UiHome& home, const char* id) {
  return storedEntry(home, id).value("status", "");
}

// The menu as a user reads it: "-" for a separator, "[x] " or "[ ] " before an entry, "# " before
// a heading.
QStringList menuLines(const TrayMenu& tray) {
  QStringList lines;
  for (QAction* action : tray.menu()->actions()) {
    if (action->isSeparator()) {
      lines.append(QStringLiteral("-"));
    } else if (action->isCheckable()) {
      lines.append((action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) +
                   action->text());
    } else if (!action->isEnabled()) {
      lines.append(QStringLiteral("# ") + action->text());
    } else {
      lines.append(action->text());
    }
  }
  return lines;
}

QAction* item(const TrayMenu& tray, const char* id) {
  return tray.entryAction(QString::fromLatin1(id));
}

// Runs `act` in the application's own loop, as the program runs, and says whether the program
// ended: Qt ends it when its last window closes, and tells of that only inside that loop.
bool endsTheProgram(const std::function<void()>& act) {
  QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
  QTimer::singleShot(0, qApp, [&] {
    act();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QApplication::exec();
  return !lastClosed.isEmpty();
}

bool rowOn(Interface& ui, const char* id) {
  return ui.window.findChild<ui::Sidebar*>()
      ->rowFor(QString::fromLatin1(id))
      ->toggle()
      ->isChecked();
}

}  // namespace

class TrayMenuTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { TrayMenu::forceTrayAvailable(std::nullopt); }
  void itemsFollowTheEntries();
  void choosingAnItemSavesAsTheSwitchDoes();
  void theMenuFollowsTheWindow();
  void closingTheWindow_data();
  void closingTheWindow();
  void hiddenInTheTrayTheWindowComesBack();
  void aHiddenWindowComesBackToAskOrTell_data();
  void aHiddenWindowComesBackToAskOrTell();
  void theSettingIsSavedOnlyOnceChanged();
};

void TrayMenuTest::itemsFollowTheEntries() {
  UiHome home;
  seedList(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  TrayMenu tray(ui.state, &ui.window);
  QCOMPARE(menuLines(tray), (QStringList{
                                QStringLiteral("# env"),
                                QStringLiteral("[x] staging"),
                                QStringLiteral("[ ] production"),
                                QStringLiteral("-"),
                                QStringLiteral("[x] ads && trackers"),
                                QStringLiteral("-"),
                                QStringLiteral("# db"),
                                QStringLiteral("[x] primary"),
                                QStringLiteral("[ ] replica"),
                                QStringLiteral("-"),
                                QStringLiteral("[ ] mirror"),
                                QStringLiteral("-"),
                                QStringLiteral("显示 ZUN"),
                                QStringLiteral("退出"),
                            }));
  // The entries of a group are exclusive choices, of which none may be on; the others stand alone.
  QActionGroup* env = item(tray, kStaging)->actionGroup();
  QVERIFY(env);
  QCOMPARE(env->exclusionPolicy(), QActionGroup::ExclusionPolicy::ExclusiveOptional);
  QCOMPARE(item(tray, kProduction)->actionGroup(), env);
  QVERIFY(item(tray, kPrimary)->actionGroup() != env);
  QCOMPARE(item(tray, kAds)->actionGroup(), nullptr);
  QCOMPARE(item(tray, kMirror)->actionGroup(), nullptr);
  QCOMPARE(tray.entryActions().size(), 6);

  // The language follows the interface's.
  ui::applyInterfaceLanguage(QStringLiteral("en-US"));
  QCOMPARE(ui.window.actions().action(ui::WindowActions::ShowWindow)->text(),
           QStringLiteral("Show ZUN"));
  QCOMPARE(ui.window.actions().action(ui::WindowActions::Quit)->text(), QStringLiteral("Quit"));
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  QCOMPARE(ui.window.actions().action(ui::WindowActions::ShowWindow)->text(),
           QStringLiteral("显示 ZUN"));
}

void TrayMenuTest::choosingAnItemSavesAsTheSwitchDoes() {
  UiHome home;
  seedList(home);
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());
  TrayMenu tray(ui.state, &ui.window);
  QSignalSpy checked(&ui.state, &AppState::storeChecked);

  item(tray, kProduction)->trigger();
  // The window shows it at once: the chosen entry on, the rest of its group off.
  QVERIFY(rowOn(ui, kProduction));
  QVERIFY(!rowOn(ui, kStaging));
  QVERIFY(item(tray, kProduction)->isChecked());
  QVERIFY(!item(tray, kStaging)->isChecked());
  QVERIFY(item(tray, kPrimary)->isChecked());
  QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
  QCOMPARE(checked.first().first().toBool(), false);
  // One save, of the entry as the switch sends it.
  QCOMPARE(writes->size(), std::size_t(1));
  const OrderedJson sent = writes->snapshot()[0]["data"];
  QCOMPARE(sent["id"].get<std::string>(), std::string(kProduction));
  QCOMPARE(sent["status"].get<std::string>(), std::string("on"));
  QCOMPARE(sent["group"].get<std::string>(), std::string("env"));
  QCOMPARE(statusOf(home, kStaging), std::string("off"));
  QCOMPARE(statusOf(home, kProduction), std::string("on"));

  // Chosen again, an entry of a group goes off and leaves its group with none on.
  item(tray, kProduction)->trigger();
  QVERIFY(!item(tray, kProduction)->isChecked());
  QVERIFY(!rowOn(ui, kProduction));
  QTRY_COMPARE_WITH_TIMEOUT(statusOf(home, kProduction), std::string("off"), 5000);
  QCOMPARE(statusOf(home, kStaging), std::string("off"));

  // An entry of no group switches alone.
  item(tray, kMirror)->trigger();
  QVERIFY(rowOn(ui, kMirror));
  QVERIFY(item(tray, kAds)->isChecked());
  QTRY_COMPARE_WITH_TIMEOUT(statusOf(home, kMirror), std::string("on"), 5000);
  QCOMPARE(writes->size(), std::size_t(3));
}

void TrayMenuTest::theMenuFollowsTheWindow() {
  UiHome home;
  seedList(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  TrayMenu tray(ui.state, &ui.window);

  // A switch in the window.
  QTest::mouseClick(
      ui.window.findChild<ui::Sidebar*>()->rowFor(QString::fromLatin1(kReplica))->toggle(),
      Qt::LeftButton);
  QVERIFY(item(tray, kReplica)->isChecked());
  QVERIFY(!item(tray, kPrimary)->isChecked());
  QTRY_COMPARE_WITH_TIMEOUT(statusOf(home, kReplica), std::string("on"), 5000);

  // A change made by another program, once the window has taken it in.
  {
    CommandBridge bridge(home.context());
    bridge.call_and_wait("write_data_json",
                         OrderedJson{{"data", entry(kProduction, "production", true, "env")}});
    bridge.call_and_wait("delete_data_json_cmd", OrderedJson{{"id", kMirror}});
  }
  QTRY_VERIFY_WITH_TIMEOUT(item(tray, kMirror) == nullptr, 5000);
  QVERIFY(item(tray, kProduction)->isChecked());
  QVERIFY(!item(tray, kStaging)->isChecked());
  QCOMPARE(menuLines(tray).last(), QStringLiteral("退出"));
}

void TrayMenuTest::closingTheWindow_data() {
  QTest::addColumn<bool>("keepRunning");
  QTest::addColumn<bool>("tray");
  QTest::addColumn<bool>("hides");
  QTest::addRow("setting off") << false << true << false;
  QTest::addRow("setting on, with a tray") << true << true << true;
  // Hidden with no icon to bring it back, the user would have no way back to it.
  QTest::addRow("setting on, no tray") << true << false << false;
  QTest::addRow("setting off, no tray") << false << false << false;
}

void TrayMenuTest::closingTheWindow() {
  QFETCH(bool, keepRunning);
  QFETCH(bool, tray);
  QFETCH(bool, hides);
  UiHome home;
  seedList(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  TrayMenu menu(ui.state, &ui.window);
  TrayMenu::forceTrayAvailable(tray);
  ui.state.sysConfig().advanced.keepRunningInTray = keepRunning;

  // As the header's close button and the window manager close it.
  bool closed = true;
  QCOMPARE(endsTheProgram([&] { closed = ui.window.close(); }), !hides);
  QCOMPARE(closed, !hides);
  QVERIFY(!ui.window.isVisible());
  QCOMPARE(menu.keepsRunning(), hides);
}

void TrayMenuTest::hiddenInTheTrayTheWindowComesBack() {
  UiHome home;
  seedList(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  TrayMenu tray(ui.state, &ui.window);
  TrayMenu::forceTrayAvailable(true);
  ui.state.sysConfig().advanced.keepRunningInTray = true;

  QVERIFY(!endsTheProgram([&] { ui.window.close(); }));
  QVERIFY(!ui.window.isVisible());
  // The menu opens and closes over no window, and the program goes on.
  QVERIFY(!endsTheProgram([&] {
    tray.menu()->popup(QPoint(10, 10));
    // Chosen while the window is hidden, an item saves as the switch does.
    item(tray, kReplica)->trigger();
    tray.menu()->hide();
  }));
  QTRY_COMPARE_WITH_TIMEOUT(statusOf(home, kReplica), std::string("on"), 5000);
  QCOMPARE(statusOf(home, kPrimary), std::string("off"));

  ui.window.actions().action(ui::WindowActions::ShowWindow)->trigger();
  QVERIFY(ui.window.isVisible());
  QVERIFY(rowOn(ui, kReplica));
  QVERIFY(!rowOn(ui, kPrimary));

  // With the setting off again, closing ends the program.
  ui.state.sysConfig().advanced.keepRunningInTray = false;
  QVERIFY(endsTheProgram([&] { ui.window.close(); }));
}

// A save chosen while the window is hidden that needs the password, or fails, brings the window
// back to ask for it or to say so.
void TrayMenuTest::aHiddenWindowComesBackToAskOrTell_data() {
  QTest::addColumn<QString>("error");
  QTest::addColumn<bool>("asks");
  QTest::addRow("password needed") << "Permission denied" << true;
  QTest::addRow("failed") << "写入hosts文件失败: Read-only file system (os error 30)" << false;
}

void TrayMenuTest::aHiddenWindowComesBackToAskOrTell() {
  QFETCH(QString, error);
  QFETCH(bool, asks);
  UiHome home;
  seedList(home);
  const std::string text = error.toStdString();
  Interface ui(home, commandsWith("write_data_json", [text](const Context&, const CallArgs&) {
                 return Outcome(fail(text));
               }));
  QVERIFY(ui.startAndWait());
  TrayMenu tray(ui.state, &ui.window);
  TrayMenu::forceTrayAvailable(true);
  ui.state.sysConfig().advanced.keepRunningInTray = true;
  QVERIFY(!ui.window.close());
  QVERIFY(ui.window.isHidden());

  item(tray, kMirror)->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.isVisible(), 5000);
  QCOMPARE(ui.window.permissionDialog()->isOpen(), asks);
  if (!asks) QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts(), QStringList{error}, 5000);
}

// The drawer's switch saves the setting; a user who never changes it keeps config.json as it was.
void TrayMenuTest::theSettingIsSavedOnlyOnceChanged() {
  UiHome home;
  seedList(home);
  const QString configPath = home.dataFile(QStringLiteral("config/config.json"));
  const QString original = readFile(configPath);
  QVERIFY(!original.isEmpty());
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(!ui.state.sysConfig().advanced.keepRunningInTray);
  ui::Setting* panel = ui.window.setting();

  ui.state.onOpenSetting();
  QVERIFY(!panel->keepInTraySwitch()->isChecked());
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  QCOMPARE(readFile(configPath), original);

  ui.state.onOpenSetting();
  panel->keepInTraySwitch()->click();
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  QVERIFY(ui.state.sysConfig().advanced.keepRunningInTray);
  QVERIFY(readFile(configPath).contains(QStringLiteral("\"keepRunningInTray\":true")));

  ui.state.onOpenSetting();
  QVERIFY(panel->keepInTraySwitch()->isChecked());
  panel->keepInTraySwitch()->click();
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  QCOMPARE(readFile(configPath), original);
}

QTEST_MAIN(TrayMenuTest)
#include "tray_menu_test.moc"
