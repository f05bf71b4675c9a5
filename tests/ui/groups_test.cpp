// Entries of one group in the window: the dialog sets the group, the rows show it, and switching
// one on shows the others off at once, as the store holds them.
#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "ui/list/sidebar.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/toast.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::AppState;
using ui::EntryItem;

namespace {

const char* const kStaging = "7c1f0e2a-2121-4b4b-9c9c-000000000001";
const char* const kProduction = "7c1f0e2a-2121-4b4b-9c9c-000000000002";
const char* const kLocal = "7c1f0e2a-2121-4b4b-9c9c-000000000003";
const char* const kAds = "7c1f0e2a-2121-4b4b-9c9c-000000000004";

OrderedJson entry(const char* id, const char* name, const char* content, bool on,
                  const char* group = nullptr) {
  OrderedJson data{{"id", id}, {"name", name}, {"content", content}, {"status", on ? "on" : "off"}};
  if (group) data["group"] = group;
  return data;
}

// Three entries of "env" (staging on) and one of none, on; the second of "env" carries a member
// ZUN does not know.
void seedGroups(const UiHome& home) {
  home.seed({});
  CommandBridge bridge(home.context());
  OrderedJson production = entry(kProduction, "production", "10.0.0.2 api.example", false, "env");
  production["note"] = {{"owner", "ops"}, {"tags", {1, 2}}};
  for (const OrderedJson& data :
       {entry(kStaging, "staging", "10.0.0.1 api.example", true, "env"), production,
        entry(kLocal, "local", "127.0.0.1 api.example", false, "env"),
        entry(kAds, "ads", "0.0.0.0 ads.example", true)}) {
    bridge.call_and_wait("write_data_json", OrderedJson{{"data", data}});
  }
}

Json storedList(const UiHome& home) {
  return Json::parse(readFile(home.dataFile(QStringLiteral("data/data.json"))).toStdString(),
                     nullptr, false);
}

Json storedEntry(const UiHome& home, const char* id) {
  for (const Json& element : storedList(home)) {
    if (element.value("id", "") == id) return element;
  }
  return Json();
}

ui::SidebarRow* row(Interface& ui, const char* id) {
  return ui.window.findChild<ui::Sidebar*>()->rowFor(QString::fromLatin1(id));
}

bool shownOn(Interface& ui, const char* id) {
  return row(ui, id)->toggle()->isChecked();
}

void openEdit(Interface& ui, const char* id) {
  const EntryItem* item = ui.state.findItem(QString::fromLatin1(id));
  QVERIFY(item);
  ui.state.onHandleContextMenu(QPoint(50, 100), *item);
  ui.state.onHandleEdit();
  QVERIFY(ui.window.hostDialog()->isOpen());
}

}  // namespace

class GroupsTest : public QObject {
  Q_OBJECT
 private slots:
  void rowsShowTheirGroup();
  void theDialogSetsTheGroupAndKeepsTheOtherMembers_data();
  void theDialogSetsTheGroupAndKeepsTheOtherMembers();
  void aNewEntryTakesTheGroupTyped();
  void theDialogOffersTheGroupsInUse();
  void theGroupListWearsTheThemeAndLeavesTheButtonsFree_data();
  void theGroupListWearsTheThemeAndLeavesTheButtonsFree();
  void switchingOneOnShowsTheOthersOffAtOnce();
  void aFailedSaveKeepsWhatTheSwitchShows();
  void anEntryOfAGroupSavedOnSwitchesItsPeersOff();
};

void GroupsTest::theGroupListWearsTheThemeAndLeavesTheButtonsFree_data() {
  QTest::addColumn<QString>("theme");
  QTest::addColumn<QColor>("ground");
  QTest::addRow("light") << "light" << QColor("#ffffff");
  QTest::addRow("dark") << "dark" << QColor("#1e1e1e");
}

void GroupsTest::theGroupListWearsTheThemeAndLeavesTheButtonsFree() {
  QFETCH(QString, theme);
  QFETCH(QColor, ground);
  UiHome home;
  seedGroups(home);
  home.setTheme("zh-CN", theme.toStdString(), "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  QWidget* save = dialog->saveButton();
  const int buttonsTop = save->mapToGlobal(QPoint(0, 0)).y();
  dialog->groupListAction()->trigger();
  QWidget* popup = dialog->groupChoices()->popup();
  QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 2000);
  QApplication::processEvents();
  // The buttons move down below the open list, and come back when it closes.
  const int listBottom = popup->mapToGlobal(QPoint(0, popup->height())).y();
  QVERIFY2(listBottom <= save->mapToGlobal(QPoint(0, 0)).y(),
           qPrintable(QStringLiteral("list ends at %1, buttons start at %2")
                          .arg(listBottom)
                          .arg(save->mapToGlobal(QPoint(0, 0)).y())));
  const QImage list = popup->grab().toImage();
  const QColor seen = list.pixelColor(list.width() - 8, list.height() / 2);
  QVERIFY2(qAbs(seen.lightness() - ground.lightness()) < 12, qPrintable(seen.name()));
  popup->hide();
  QApplication::processEvents();
  QTRY_COMPARE_WITH_TIMEOUT(save->mapToGlobal(QPoint(0, 0)).y(), buttonsTop, 2000);
}

void GroupsTest::rowsShowTheirGroup() {
  UiHome home;
  seedGroups(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  for (const char* id : {kStaging, kProduction, kLocal}) {
    QCOMPARE(row(ui, id)->note(), QStringLiteral("env"));
  }
  QCOMPARE(row(ui, kAds)->note(), QString());
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->systemRow()->note(), QString());
}

void GroupsTest::theDialogSetsTheGroupAndKeepsTheOtherMembers_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("stored");  // empty: no member "group"
  QTest::addRow("changed") << " qa "
                           << "qa";
  QTest::addRow("cleared") << ""
                           << "";
  QTest::addRow("only blanks") << "   "
                               << "";
  QTest::addRow("left as it was") << "env"
                                  << "env";
  QTest::addRow("letter case counts") << "Env"
                                      << "Env";
}

void GroupsTest::theDialogSetsTheGroupAndKeepsTheOtherMembers() {
  QFETCH(QString, typed);
  QFETCH(QString, stored);
  UiHome home;
  seedGroups(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  const Json before = storedEntry(home, kProduction);

  openEdit(ui, kProduction);
  auto* dialog = ui.window.hostDialog();
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup"))->text(),
           QStringLiteral("env"));
  dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup"))->clear();
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup")), typed);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  QVERIFY(!dialog->isOpen());

  QTRY_VERIFY_WITH_TIMEOUT(
      storedEntry(home, kProduction).value("group", "") == stored.toStdString() &&
          ui.state.menuId() == QLatin1String(kProduction),
      5000);
  Json after = storedEntry(home, kProduction);
  QCOMPARE(after.contains("group"), !stored.isEmpty());
  // Every other member as it was.
  Json expected = before;
  expected.erase("group");
  after.erase("group");
  QCOMPARE(QString::fromStdString(after.dump()), QString::fromStdString(expected.dump()));
  // The row shows the group as stored once the list is reloaded.
  QTRY_COMPARE_WITH_TIMEOUT(row(ui, kProduction)->note(), stored, 5000);
}

void GroupsTest::aNewEntryTakesTheGroupTyped() {
  UiHome home;
  seedGroups(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup"))->text(), QString());
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "canary");
  dialog->findChild<ui::Switch*>(QStringLiteral("hostStatus"))->click();
  // Enter takes the group offered and leaves the dialog open; then it saves. The keys go where a
  // user's would: to the field with the focus, in the active window.
  QApplication::setActiveWindow(&ui.window);
  dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup"))->setFocus();
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup")), "nv");
  QTRY_VERIFY_WITH_TIMEOUT(dialog->groupChoices()->popup()->isVisible(), 2000);
  QTest::keyClick(dialog->groupChoices()->popup(), Qt::Key_Down);
  QTest::keyClick(dialog->groupChoices()->popup(), Qt::Key_Return);
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup"))->text(),
           QStringLiteral("env"));
  QVERIFY(dialog->isOpen());
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup")), Qt::Key_Return);
  QVERIFY(!dialog->isOpen());

  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), 5, 5000);
  const EntryItem added = ui.state.treeData().last();
  QCOMPARE(ui::entryGroup(added), QStringLiteral("env"));
  const Json list = storedList(home);
  QCOMPARE(list.back().value("group", ""), std::string("env"));
  // Saved on, it switched staging off in the same save.
  QCOMPARE(storedEntry(home, kStaging).value("status", ""), std::string("off"));
  QTRY_VERIFY_WITH_TIMEOUT(!shownOn(ui, kStaging) && shownOn(ui, kAds), 5000);

  // An entry added without a group has no such member at all.
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "plain");
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), 6, 5000);
  QVERIFY(!storedList(home).back().contains("group"));
}

void GroupsTest::theDialogOffersTheGroupsInUse() {
  UiHome home;
  seedGroups(home);
  {
    CommandBridge bridge(home.context());
    bridge.call_and_wait("write_data_json",
                         OrderedJson{{"data", entry("7c1f0e2a-2121-4b4b-9c9c-000000000005", "db",
                                                    "", false, "database")}});
  }
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  QCompleter* choices = dialog->groupChoices();
  // Each group once, in the list's order, from the list's button.
  QVERIFY(dialog->groupListAction()->isVisible());
  dialog->groupListAction()->trigger();
  QCOMPARE(choices->completionCount(), 2);
  QStringList offered;
  for (int i = 0; choices->setCurrentRow(i); ++i) offered.append(choices->currentCompletion());
  QCOMPARE(offered, (QStringList{QStringLiteral("env"), QStringLiteral("database")}));
  // Typing narrows them by any part of the name.
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup")), "BA");
  QCOMPARE(choices->completionCount(), 1);
  QCOMPARE(choices->currentCompletion(), QStringLiteral("database"));
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("hostGroup")), Qt::Key_Escape);
  dialog->onSetVisible(false);

  // With no group in use there is nothing to open.
  UiHome bare;
  bare.seed({EntryItem{QString::fromLatin1(kAds), "ads", "", "on", true}});
  Interface other(bare);
  QVERIFY(other.startAndWait());
  other.state.onOpenHostDialog(QStringLiteral("add"));
  QVERIFY(!other.window.hostDialog()->groupListAction()->isVisible());
}

// One click, one save: the clicked entry shows on and the others of its group off before the save
// has answered, and the store agrees once it has, so the window finds nothing to take in.
void GroupsTest::switchingOneOnShowsTheOthersOffAtOnce() {
  UiHome home;
  seedGroups(home);
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());
  const auto rowsBefore = ui.window.findChild<ui::Sidebar*>()->entryRows();
  QSignalSpy checked(&ui.state, &AppState::storeChecked);

  QTest::mouseClick(row(ui, kProduction)->toggle(), Qt::LeftButton);
  QVERIFY(shownOn(ui, kProduction));
  QVERIFY(!shownOn(ui, kStaging));
  QVERIFY(!shownOn(ui, kLocal));
  QVERIFY(shownOn(ui, kAds));
  QVERIFY(!ui.state.findItem(QString::fromLatin1(kStaging))->_status);

  QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
  // The store changed only by the window's own save.
  QCOMPARE(checked.first().first().toBool(), false);
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->entryRows(), rowsBefore);
  QCOMPARE(writes->size(), std::size_t(1));
  QCOMPARE(writes->snapshot()[0]["data"]["id"].get<std::string>(), std::string(kProduction));
  QStringList on;
  for (const Json& element : storedList(home)) {
    if (element.value("status", "") == "on") on.append(QString::fromStdString(element["name"]));
  }
  QCOMPARE(on, (QStringList{QStringLiteral("production"), QStringLiteral("ads")}));
  const QString hosts = home.hostsText();
  QVERIFY(hosts.contains(QStringLiteral("10.0.0.2 api.example")));
  QVERIFY(!hosts.contains(QStringLiteral("10.0.0.1 api.example")));
  // The member the window does not know rode along.
  QVERIFY(storedEntry(home, kProduction)["note"]["owner"] == "ops");

  // Switching it off again touches no other entry.
  QTest::mouseClick(row(ui, kProduction)->toggle(), Qt::LeftButton);
  QVERIFY(!shownOn(ui, kProduction));
  QVERIFY(!shownOn(ui, kStaging));
  QVERIFY(shownOn(ui, kAds));
}

// As the switch keeps its own new look when a save fails, the others of its group stay off.
void GroupsTest::aFailedSaveKeepsWhatTheSwitchShows() {
  UiHome home;
  seedGroups(home);
  Interface ui(home, commandsWith("write_data_json", [](const Context&, const CallArgs&) {
                 return Outcome(fail("写入hosts文件失败: Read-only file system (os error 30)"));
               }));
  QVERIFY(ui.startAndWait());
  QTest::mouseClick(row(ui, kLocal)->toggle(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts().size(), 1, 5000);
  QVERIFY(shownOn(ui, kLocal));
  QVERIFY(!shownOn(ui, kStaging));
  QVERIFY(!ui.state.findItem(QString::fromLatin1(kStaging))->_status);
  QVERIFY(shownOn(ui, kAds));
}

// Any save of an entry that is on, not only a click on its switch, switches its peers off in the
// store; the window shows that too.
void GroupsTest::anEntryOfAGroupSavedOnSwitchesItsPeersOff() {
  UiHome home;
  seedGroups(home);
  // Two of the group on, as a list written by hand may have them.
  {
    Json list = storedList(home);
    for (Json& element : list) {
      if (element["id"] == kLocal) element["status"] = "on";
    }
    QFile file(home.dataFile(QStringLiteral("data/data.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(list.dump()));
  }
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(shownOn(ui, kStaging) && shownOn(ui, kLocal));
  QSignalSpy checked(&ui.state, &AppState::storeChecked);

  // Typing into staging saves it, on.
  ui.state.onChangeMenuId(QString::fromLatin1(kStaging));
  ui.state.onUpdateEditorContent(QStringLiteral("10.0.0.9 api.example"));
  QVERIFY(shownOn(ui, kStaging));
  QVERIFY(!shownOn(ui, kLocal));
  QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
  QCOMPARE(checked.first().first().toBool(), false);
  QCOMPARE(storedEntry(home, kLocal).value("status", ""), std::string("off"));
}

QTEST_MAIN(GroupsTest)
#include "groups_test.moc"
