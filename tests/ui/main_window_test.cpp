// The window driven as a user would: real widgets, the real command layer, a temporary home.
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <memory>

#include "ui/editor/code_editor.h"
#include "ui/editor/system_bar.h"
#include "ui/list/context_menu.h"
#include "ui/list/sidebar.h"
#include "ui/look/fixed_colors.h"
#include "ui/look/readable_colors.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/widgets/toast.h"
#include "ui/window/header.h"
#include "ui/window/window_actions.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::AppState;
using ui::EntryItem;
using ui::WindowActions;

namespace {

// The event is sent directly and handled before this returns, so a caller can check the state on
// the next line. The pointer is the widget's centre; a test that needs another position has to go
// through the state instead.
void rightClick(QWidget* widget) {
  const QPoint at = widget->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
}

// Looks the row up by id at each call, so no test holds a row across a reload that may have
// replaced it. The result is null while the list has no row for the id.
ui::SidebarRow* row(Interface& ui, const EntryItem& item) {
  return ui.window.findChild<ui::Sidebar*>()->rowFor(item.id);
}

}  // namespace

// Every test fills its own temporary home before it builds the interface, then acts through
// widgets or the state. Commands answer later than the click that caused them, so checks on their
// results wait with QTRY, while plain QCOMPARE and QVERIFY mark what must already hold when the
// click returns. Where a command has to fail, hang or be counted, its body is replaced in the list
// handed to the interface and the other commands stay real.
class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void startFillsTheListAndSelectsTheFirstEntry();
  void startsWithABrokenSettingsFile();
  void loadingScreenGoesAfterTheBoundWhenALoadHangs();
  void flippingASwitchWritesTheHostsFileAndKeepsTheSelection();
  void typingSavesEveryChangeInOrder();
  void changingTheSelectionSavesNothing();
  void systemRowIsReadOnlyAndReadAfresh();
  void refusalOpensThePermissionDialog_data();
  void refusalOpensThePermissionDialog();
  void passwordConfirmationReloadsAndSelectsTheFirstEntry();
  void wrongPasswordKeepsTheDialogOpen();
  void deletingSelectsTheLastEntry();
  void deletingTheOnlyEntryLeavesNothingSelected();
  void onlyEntryRowsOpenAMenu();
  void contextMenuStaysInsideTheWindow_data();
  void contextMenuStaysInsideTheWindow();
  void contextMenuClosesOnOutsideClickAndResize();
  void longNamesAreCutWithAnEllipsis();
  void headerButtonsDriveTheWindow();
  void changesFromAnotherProcessAppearWithoutLosingTyping();
  void ownSavesDoNotReload();
  void typedTextIsSavedAndShownWhereverItIsRead();
  void aStartingProgramShowsTheLoadingScreenBeforeTheInterface();
  void headerToolsAndMenuItemsTriggerTheWindowsActions();
  void windowShortcutsWaitWhileAnOverlayIsOpen();
  void styleSheetReachesTheToolTipAndTheSystemBar();
};

void MainWindowTest::startFillsTheListAndSelectsTheFirstEntry() {
  UiHome home({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.window.loadingScreen());
  QVERIFY(ui.startAndWait());

  QCOMPARE(ui.window.loadingScreen(), nullptr);
  // The rows stand in the order in which the entries were seeded, and each switch shows its
  // entry's stored status: dev on, test off.
  const auto rows = ui.window.findChild<ui::Sidebar*>()->entryRows();
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0]->title(), kDev.name);
  QCOMPARE(rows[1]->title(), kTest.name);
  QVERIFY(rows[0]->toggle()->isChecked());
  QVERIFY(!rows[1]->toggle()->isChecked());
  QCOMPARE(ui.state.menuId(), kDev.id);
  QVERIFY(rows[0]->isActive());
  QCOMPARE(ui.window.editor()->text(), kDev.content);
  QVERIFY(!ui.window.editor()->isReadOnly());
  QCOMPARE(ui.window.findChild<ui::Header*>()->titleLabel()->text(), kDev.name);
  QCOMPARE(ui.window.findChild<ui::Header*>()->tagLabel()->text(), QStringLiteral("可写"));
  QVERIFY(ui.state.sysConfigLoaded());
}

void MainWindowTest::startsWithABrokenSettingsFile() {
  UiHome home({kDev});
  {
    // The JSON stops after the colon, so it can't be parsed. The enclosing block closes the file,
    // which flushes the text to disk before the interface reads it.
    QFile config(home.dataFile(QStringLiteral("config/config.json")));
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("{\"theme\": ");
  }
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // The list still loads; a settings failure at start shows nothing.
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->entryRows().size(), 1);
  QCOMPARE(ui.state.menuId(), kDev.id);
  QVERIFY(!ui.state.sysConfigLoaded());
  QVERIFY(ui.window.toasts()->texts().isEmpty());
}

void MainWindowTest::loadingScreenGoesAfterTheBoundWhenALoadHangs() {
  UiHome home({kDev});
  // Shared, because the command body keeps its own copy and may still be using the gate when the
  // test function is on its way out.
  auto gate = std::make_shared<Gate>();
  auto commands = commandsWith("get_config", [gate](const Context& c, const CallArgs&) {
    gate->wait();
    return get_config(c);
  });
  {
    Interface ui(home, std::move(commands));
    // A failed check returns from the function at once, and without this guard get_config would
    // stay blocked. It is declared after the interface, so it runs first and the command is
    // released before the interface is torn down. Opening the gate a second time after the normal
    // path must therefore be harmless.
    const auto release = qScopeGuard([gate] { gate->open(); });
    QSignalSpy ready(&ui.window, &ui::MainWindow::ready);
    ui.window.show();
    // The gate is still shut here, so ready can only come from the bound of 300 running out, not
    // from a finished load. The wait of 5000 below is just the limit for the test itself.
    ui.window.start(300);
    QVERIFY(ready.wait(5000));
    QCOMPARE(ui.window.loadingScreen(), nullptr);
    QCOMPARE(ui.window.findChild<ui::Sidebar*>()->entryRows().size(), 1);
    QVERIFY(!ui.state.sysConfigLoaded());
    // A late answer still fills the interface.
    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(ui.state.sysConfigLoaded(), 5000);
  }
}

void MainWindowTest::flippingASwitchWritesTheHostsFileAndKeepsTheSelection() {
  UiHome home({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QCOMPARE(ui.state.menuId(), kDev.id);

  // The click lands on the switch inside the row, not on the row, which is why the selection has
  // to stay on dev.
  QTest::mouseClick(row(ui, kTest)->toggle(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(home.hostsText().contains(kTest.content), 5000);
  // The hosts file is made of the contents of the entries that are on, in list order, with a
  // newline between them.
  QCOMPARE(home.hostsText(), kDev.content + "\n" + kTest.content);
  QCOMPARE(ui.state.menuId(), kDev.id);
  QCOMPARE(ui.window.editor()->text(), kDev.content);
  QVERIFY(row(ui, kTest)->toggle()->isChecked());
  // _status follows the switch, while status keeps the value that was loaded. After this click the
  // first is true and the second still reads "off".
  QVERIFY(ui.state.findItem(kTest.id)->_status);
  // The loaded status stays as loaded; only the switch moved.
  QCOMPARE(ui.state.findItem(kTest.id)->status, QStringLiteral("off"));
}

void MainWindowTest::typingSavesEveryChangeInOrder() {
  UiHome home({kDev});
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());

  ui.window.editor()->setFocus();
  // Moves the cursor behind the stored text. Typed anywhere else, the letters would break the
  // startsWith check on the saved contents below.
  QTest::keyClick(ui.window.editor(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(ui.window.editor(), "xyz");
  // Waiting for the final text first means the save that carries the last letter has been recorded
  // before the snapshot is taken.
  QTRY_COMPARE_WITH_TIMEOUT(home.hostsText(), kDev.content + "xyz", 5000);
  // Saves waiting back to back may be merged into the newest, but they never run out of order.
  const auto calls = writes->snapshot();
  QVERIFY(!calls.empty());
  qsizetype previous = 0;
  // Each save must be longer than the one before. Saves ending in "x" and then "xyz" pass, since a
  // merged step may be left out, but a repeated or older text has the same or a smaller size and
  // fails. Starting from 0 also demands that the first save isn't empty.
  for (const auto& call : calls) {
    const auto& data = call["data"];
    const QString content = QString::fromStdString(data["content"].get<std::string>());
    QVERIFY(content.startsWith(kDev.content));
    QVERIFY(content.size() > previous);
    previous = content.size();
    // The entry is sent whole, with its members in this order.
    std::vector<std::string> keys;
    // The names are collected into a vector, so the comparison covers their order as well as which
    // ones are there.
    for (const auto& [key, value] : data.items()) keys.push_back(key);
    QCOMPARE(keys, (std::vector<std::string>{"id", "name", "content", "status"}));
  }
  QCOMPARE(QString::fromStdString(calls.back()["data"]["content"].get<std::string>()),
           kDev.content + "xyz");
  QTRY_COMPARE_WITH_TIMEOUT(home.hostsText(), kDev.content + "xyz", 5000);
}

void MainWindowTest::changingTheSelectionSavesNothing() {
  UiHome home({kDev, kTest});
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());

  // Selecting another entry replaces the whole text of the editor. That change must not be taken
  // for typing, or a mere click would write the entry back.
  QTest::mouseClick(row(ui, kTest), Qt::LeftButton);
  QCOMPARE(ui.window.editor()->text(), kTest.content);
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);
  // The system text is read by a command and arrives later, so this waits, whereas an entry's text
  // is there as soon as the click returns.
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), home.hostsText(), 5000);
  QTest::mouseClick(row(ui, kDev), Qt::LeftButton);
  QCOMPARE(ui.window.editor()->text(), kDev.content);
  // Writes run one at a time in call order: once this one has run, any save issued above has too.
  ui.client.bridge().call_and_wait("delete_data_json_cmd", OrderedJson{{"id", "none"}});
  // The delete above names an id that doesn't exist. It changes no entry and serves only as a
  // marker in the queue of writes.
  QCOMPARE(writes->size(), std::size_t(0));
}

void MainWindowTest::systemRowIsReadOnlyAndReadAfresh() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kDev.content, 5000);
  QVERIFY(ui.window.editor()->isReadOnly());
  QCOMPARE(ui.window.findChild<ui::Header*>()->titleLabel()->text(), QStringLiteral("系统配置"));
  QCOMPARE(ui.window.findChild<ui::Header*>()->tagLabel()->text(), QStringLiteral("只读"));
  QVERIFY(ui.window.findChild<ui::Sidebar*>()->systemRow()->isActive());

  // The file changes behind the window's back. Going to dev and back to the system row must then
  // show the new line, which a text kept from the first visit would not.
  home.writeHosts("192.168.1.1 router\n");
  QTest::mouseClick(row(ui, kDev), Qt::LeftButton);
  QVERIFY(!ui.window.editor()->isReadOnly());
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), QStringLiteral("192.168.1.1 router\n"),
                            5000);
}

// The dialog depends on the exact words "Permission denied" anywhere in the error, with upper and
// lower case told apart. The rows therefore pair two texts that contain them with one that differs
// only in case and one about another failure.
void MainWindowTest::refusalOpensThePermissionDialog_data() {
  QTest::addColumn<QString>("error");
  QTest::addColumn<bool>("dialog");
  QTest::addRow("exact words inside a longer text")
      << QStringLiteral("写入hosts文件失败: Permission denied (os error 13)") << true;
  QTest::addRow("the bare text") << QStringLiteral("Permission denied") << true;
  QTest::addRow("lower case") << QStringLiteral("permission denied") << false;
  QTest::addRow("another failure") << QStringLiteral("写入hosts文件失败: No space left") << false;
}

void MainWindowTest::refusalOpensThePermissionDialog() {
  QFETCH(QString, error);
  QFETCH(bool, dialog);
  UiHome home({kDev});
  const std::string text = error.toStdString();
  // The text is captured by value, because the command runs later than this statement and needs
  // its own copy.
  Interface ui(home, commandsWith("write_data_json", [text](const Context&, const CallArgs&) {
                 return Outcome(fail(text));
               }));
  QVERIFY(ui.startAndWait());

  // Dev starts switched on, so this click turns it off. The last check expects it to be still off
  // although the save failed.
  QTest::mouseClick(row(ui, kDev)->toggle(), Qt::LeftButton);
  // A refusal is reported in one place only: either the dialog opens and no toast appears, or the
  // toast shows the error word for word and the dialog stays shut.
  if (dialog) {
    QTRY_VERIFY_WITH_TIMEOUT(ui.window.permissionDialog()->isOpen(), 5000);
    QVERIFY(ui.window.toasts()->texts().isEmpty());
  } else {
    QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts(), QStringList{error}, 5000);
    QVERIFY(!ui.window.permissionDialog()->isOpen());
  }
  // A failure never rolls the interface back.
  QVERIFY(!ui.state.findItem(kDev.id)->_status);
}

void MainWindowTest::passwordConfirmationReloadsAndSelectsTheFirstEntry() {
  UiHome home({kDev, kTest});
  auto passwords = std::make_shared<Recorder>();
  // The hosts file is refused, as for a user without rights.
  auto commands = commandsWith("write_data_json", [](const Context&, const CallArgs&) {
    return Outcome(fail("Permission denied"));
  });
  // Replaces the password command with one that records its arguments and succeeds with null, so
  // the confirmation can be followed without changing a real hosts file.
  record(commands, "write_system_hosts_file_with_password_cmd", passwords,
         [](const Context&, const CallArgs&) { return Outcome(OrderedJson(nullptr)); });
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());

  // Test is selected on purpose. Had dev been selected from the start, finding it selected at the
  // end would not show that the confirmation went back to the first entry.
  QTest::mouseClick(row(ui, kTest), Qt::LeftButton);
  QTest::mouseClick(row(ui, kTest)->toggle(), Qt::LeftButton);
  auto* dialog = ui.window.permissionDialog();
  QTRY_VERIFY_WITH_TIMEOUT(dialog->isOpen(), 5000);
  QVERIFY(!dialog->confirmButton()->isEnabled());
  // Two blanks don't count as a password, so the button stays disabled. They remain in the field,
  // and the next keys are added behind them, giving "  s3cret ".
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField")), "  ");
  QVERIFY(!dialog->confirmButton()->isEnabled());
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField")), "s3cret ");
  QVERIFY(dialog->confirmButton()->isEnabled());
  // Return in the field has to confirm just as the button does; the other password test uses the
  // button.
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField")), Qt::Key_Return);

  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isOpen(), 5000);
  // The password must not stay in the field once the dialog has closed.
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text(), QString());
  const auto calls = passwords->snapshot();
  QCOMPARE(calls.size(), std::size_t(1));
  // Sent exactly as typed, blanks included.
  QCOMPARE(calls[0]["password"].get<std::string>(), std::string("  s3cret "));
  // The selection moves only after the reload has answered, which is later than the closing of the
  // dialog.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.menuId(), kDev.id, 5000);
}

void MainWindowTest::wrongPasswordKeepsTheDialogOpen() {
  UiHome home({kDev});
  auto commands = commandsWith("write_data_json", [](const Context&, const CallArgs&) {
    return Outcome(fail("Permission denied"));
  });
  // Changes the body of this one command in place. The list still holds the replaced
  // write_data_json from above, so the same interface first refuses the save and then the
  // password.
  for (auto& command : commands) {
    if (command.name == "write_system_hosts_file_with_password_cmd") {
      command.body = [](const Context&, const CallArgs&) { return Outcome(fail("密码错误")); };
    }
  }
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());

  QTest::mouseClick(row(ui, kDev)->toggle(), Qt::LeftButton);
  auto* dialog = ui.window.permissionDialog();
  QTRY_VERIFY_WITH_TIMEOUT(dialog->isOpen(), 5000);
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField")), "wrong");
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts(), QStringList{QStringLiteral("密码错误")},
                            5000);
  // The toast and the end of the loading state are waited for separately, so the test doesn't
  // depend on which of them comes first. What was typed stays in the field, so the user can
  // correct it.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 5000);
  QVERIFY(dialog->isOpen());
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text(),
           QStringLiteral("wrong"));

  // Another refusal while it is open empties the field.
  QTest::mouseClick(row(ui, kDev)->toggle(), Qt::LeftButton);
  // The refusal comes back from the command, so the field still holds "wrong" for a moment after
  // the click.
  QTRY_COMPARE_WITH_TIMEOUT(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text(),
                            QString(), 5000);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  QVERIFY(!dialog->isOpen());
}

// Deletes the selected first entry of three. The neighbour, test, and the last entry, ads, are
// different here, so a selection that moved to the neighbour would be noticed.
void MainWindowTest::deletingSelectsTheLastEntry() {
  UiHome home({kDev, kTest, kAds});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  rightClick(row(ui, kDev));
  // The state knows of the menu at once, but the menu widget shows itself a little later. Only the
  // second check waits.
  QVERIFY(ui.state.contextMenuVisible());
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.contextMenu()->isVisible(), 2000);
  QTest::mouseClick(ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("deleteItem"),
                    Qt::LeftButton);
  QVERIFY(!ui.state.contextMenuVisible());
  auto* box = ui.window.confirmDeleteBox();
  QVERIFY(box->isOpen());
  QCOMPARE(box->message()->text(), QStringLiteral("确定要删除配置 \"dev\" 吗？"));
  // Choosing the menu item has only opened the question. The entry is deleted by this button.
  QTest::mouseClick(box->confirmButton(), Qt::LeftButton);
  QVERIFY(!box->isOpen());

  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), 2, 5000);
  QCOMPARE(ui.state.menuId(), kAds.id);
  QCOMPARE(ui.window.editor()->text(), kAds.content);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts(), QStringList{QStringLiteral("删除成功")},
                            5000);
  // Read without waiting, relying on the success toast coming after the hosts file has been
  // written. Dev is gone and test is off, which leaves ads alone.
  QCOMPARE(home.hostsText(), kAds.content);
}

void MainWindowTest::deletingTheOnlyEntryLeavesNothingSelected() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  rightClick(row(ui, kDev));
  QTest::mouseClick(ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("deleteItem"),
                    Qt::LeftButton);
  // Cancelling first changes nothing.
  QTest::mouseClick(ui.window.confirmDeleteBox()->cancelButton(), Qt::LeftButton);
  QCOMPARE(ui.state.treeData().size(), 1);
  // Choosing an item closed the menu, so it has to be opened again for the second attempt.
  rightClick(row(ui, kDev));
  QTest::mouseClick(ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("deleteItem"),
                    Qt::LeftButton);
  QTest::mouseClick(ui.window.confirmDeleteBox()->confirmButton(), Qt::LeftButton);

  QTRY_VERIFY_WITH_TIMEOUT(ui.state.treeData().isEmpty(), 5000);
  // With no entry left the selected id is empty, and getActiveMenuId answers ROOT_ID in its place,
  // which marks the system row as active. The header and editor don't follow it: the title and
  // text are empty and the tag still says writable, unlike after a click on the system row.
  QCOMPARE(ui.state.menuId(), QString());
  QCOMPARE(ui.state.getActiveMenuId(), AppState::ROOT_ID);
  QVERIFY(ui.window.findChild<ui::Sidebar*>()->systemRow()->isActive());
  QCOMPARE(ui.window.findChild<ui::Header*>()->titleLabel()->text(), QString());
  QCOMPARE(ui.window.findChild<ui::Header*>()->tagLabel()->text(), QStringLiteral("可写"));
  QCOMPARE(ui.window.editor()->text(), QString());
}

void MainWindowTest::onlyEntryRowsOpenAMenu() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  // Qt passes a context menu event that a widget ignores on to its parent. The switch lies inside
  // the row, so it has to keep the event to itself or the row would open its menu.
  rightClick(row(ui, kDev)->toggle());
  QVERIFY(!ui.state.contextMenuVisible());
  rightClick(ui.window.findChild<ui::Sidebar*>()->systemRow());
  QVERIFY(!ui.state.contextMenuVisible());
  rightClick(ui.window.editor());
  QVERIFY(!ui.state.contextMenuVisible());
  // Checks that no other popup appeared either, such as the standard menu a text editor offers.
  QCOMPARE(QApplication::activePopupWidget(), nullptr);
  rightClick(row(ui, kDev));
  QVERIFY(ui.state.contextMenuVisible());
  QCOMPARE(ui.state.contextMenuItem().id, kDev.id);
  // The edit item opens the dialog for that entry.
  QTest::mouseClick(ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("editItem"),
                    Qt::LeftButton);
  QVERIFY(ui.window.hostDialog()->isOpen());
  QCOMPARE(ui.window.hostDialog()->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->text(),
           kDev.name);
}

// Each of the four pointer positions is tried with the window's own menu and with a longer one.
// The height changes with the number of items, so a correction made for two items would fail near
// the bottom edge with three.
void MainWindowTest::contextMenuStaysInsideTheWindow_data() {
  QTest::addColumn<QPoint>("pointer");
  QTest::addColumn<bool>("thirdItem");
  for (const bool third : {false, true}) {
    const char* more = third ? ", three items" : "";
    QTest::addRow("inside%s", more) << QPoint(100, 150) << third;
    QTest::addRow("near the right edge%s", more) << QPoint(790, 150) << third;
    QTest::addRow("near the bottom edge%s", more) << QPoint(100, 595) << third;
    QTest::addRow("bottom right corner%s", more) << QPoint(799, 599) << third;
  }
}

void MainWindowTest::contextMenuStaysInsideTheWindow() {
  QFETCH(QPoint, pointer);
  QFETCH(bool, thirdItem);
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // A menu with one item more than the window's, as a new action placed in it makes.
  const WindowActions& actions = ui.window.actions();
  ui::ContextMenu* menu = ui.window.contextMenu();
  // Declared after the interface, so this menu is destroyed before the window that is its parent.
  // It then leaves the window's list of children and isn't deleted twice.
  std::unique_ptr<ui::ContextMenu> longer;
  if (thirdItem) {
    longer = std::make_unique<ui::ContextMenu>(
        ui.state,
        QList<QAction*>{actions.action(WindowActions::Edit), actions.action(WindowActions::Delete),
                        actions.action(WindowActions::Export)},
        &ui.window);
    longer->setTheme(ui.window.currentPalette());
    menu = longer.get();
  }

  // Goes to the state directly, because rightClick can only point at the centre of a widget. The
  // state keeps the pointer as given; moving the box back into the window is the menu's task.
  ui.state.onHandleContextMenu(pointer, *ui.state.findItem(kDev.id));
  QCOMPARE(ui.state.contextMenuPosition(), pointer);
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 2000);
  const QRect box = menu->boxGeometry();
  QVERIFY(box.width() >= 120);
  QVERIFY2(ui.window.rect().contains(box), "the menu leaves the window");
  // At the pointer where it fits; moved back just as far as its size needs where it does not.
  const QPoint expected(std::min(pointer.x(), ui.window.width() - box.width()),
                        std::min(pointer.y(), ui.window.height() - box.height()));
  // In a window 800 wide, a box 130 wide opened at x 790 lands at min(790, 670) = 670, while one
  // opened at x 100 stays at 100. The same goes for the height.
  QCOMPARE(box.topLeft(), expected);
}

void MainWindowTest::contextMenuClosesOnOutsideClickAndResize() {
  UiHome home({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  rightClick(row(ui, kDev));
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.contextMenu()->isVisible(), 2000);
  // A click in the menu but not on an item leaves it open.
  const QRect box = ui.window.contextMenu()->boxGeometry();
  // The box is given in window coordinates, so the point is mapped into the menu widget. Two
  // pixels below the top edge it is inside the box but still above the first item.
  QTest::mouseClick(ui.window.contextMenu(), Qt::LeftButton, {},
                    ui.window.contextMenu()->mapFrom(&ui.window, box.topLeft() + QPoint(60, 2)));
  QVERIFY(ui.state.contextMenuVisible());
  // A right-click on another row moves it there.
  rightClick(row(ui, kTest));
  QCOMPARE(ui.state.contextMenuItem().id, kTest.id);
  // Mouse events in a scrolling editor are received by its viewport, so that is where the click
  // has to go.
  QTest::mouseClick(ui.window.editor()->viewport(), Qt::LeftButton);
  QVERIFY(!ui.state.contextMenuVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!ui.window.contextMenu()->isVisible(), 2000);

  rightClick(row(ui, kDev));
  QVERIFY(ui.state.contextMenuVisible());
  ui.window.resize(900, 650);
  QVERIFY(!ui.state.contextMenuVisible());
}

void MainWindowTest::longNamesAreCutWithAnEllipsis() {
  // The home starts without entries because the long name is made here. The copy keeps dev's id
  // and content and changes the name alone.
  UiHome home;
  EntryItem longName = kDev;
  longName.name = QStringLiteral("一个非常非常非常非常长的名字");
  home.seed({longName});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  const QString shown = row(ui, longName)->shownTitle();
  // Two things must hold: the text ends with the ellipsis character and it is shorter than the
  // name. An ellipsis merely added to the full name would fail the second.
  QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
  QVERIFY(shown.size() < longName.name.size());
}

void MainWindowTest::headerButtonsDriveTheWindow() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  auto* header = ui.window.findChild<ui::Header*>();
  QCOMPARE(header->height(), 40);
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->width(), 240);
  QCOMPARE(header->closeButton()->toolTip(), QStringLiteral("关闭"));

  QTest::mouseClick(header->maximizeButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.isMaximized(), 2000);
  // The height of 20 is the middle of the header's 40. A double click there undoes the maximizing
  // done by the button before it.
  QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(400, 20));
  QTRY_VERIFY_WITH_TIMEOUT(!ui.window.isMaximized(), 2000);

  QSignalSpy opened(&ui.state, &AppState::hostDialogRequested);
  QTest::mouseClick(header->findChild<ui::ToolIcon*>("addIcon"), Qt::LeftButton);
  QCOMPARE(opened.size(), 1);
  QVERIFY(ui.window.hostDialog()->isOpen());

  QTest::mouseClick(header->closeButton(), Qt::LeftButton);
  QVERIFY(!ui.window.isVisible());
}

void MainWindowTest::changesFromAnotherProcessAppearWithoutLosingTyping() {
  UiHome home({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QTest::mouseClick(row(ui, kTest), Qt::LeftButton);
  ui.window.editor()->setFocus();
  QTest::keyClick(ui.window.editor(), Qt::Key_End, Qt::ControlModifier);

  // Another program on the same store, e.g. a script calling zunctl.
  CommandBridge other(home.context());
  // The letters are typed in two halves with the foreign write between them, so the other
  // program's change meets an entry that is being edited.
  QTest::keyClicks(ui.window.editor(), "ab");
  // Returns only when the write has been carried out, so the new entry is in the store before "cd"
  // is typed.
  const Outcome added =
      other.call_and_wait("write_data_json", OrderedJson{{"data",
                                                          {{"id", kAds.id.toStdString()},
                                                           {"name", "ads"},
                                                           {"content", kAds.content.toStdString()},
                                                           {"status", "on"}}}});
  QVERIFY(added);
  QTest::keyClicks(ui.window.editor(), "cd");

  QTRY_VERIFY_WITH_TIMEOUT(ui.window.findChild<ui::Sidebar*>()->rowFor(kAds.id) != nullptr, 5000);
  QCOMPARE(ui.state.menuId(), kTest.id);
  // The reload must leave the cursor alone as well as the text. If it jumped, "cd" would not stand
  // directly behind "ab".
  QCOMPARE(ui.window.editor()->text(), kTest.content + "abcd");
  // Everything typed is stored, and so is the entry added elsewhere.
  QTRY_COMPARE_WITH_TIMEOUT(home.hostsText(), kDev.content + "\n" + kAds.content, 5000);
  // Test is switched off, so its text never reaches the hosts file. Whether the typing was saved
  // can only be seen in the data file.
  QTRY_VERIFY_WITH_TIMEOUT(
      readFile(home.dataFile(QStringLiteral("data/data.json"))).contains("10.0.0.2 test.localabcd"),
      5000);
  QVERIFY(readFile(home.dataFile(QStringLiteral("data/data.json"))).contains(kAds.id));

  // An edit elsewhere to an entry nobody is typing into shows too.
  other.call_and_wait("write_data_json", OrderedJson{{"data",
                                                      {{"id", kDev.id.toStdString()},
                                                       {"name", "dev2"},
                                                       {"content", "1.1.1.1 x"},
                                                       {"status", "on"}}}});
  QTRY_COMPARE_WITH_TIMEOUT(row(ui, kDev)->title(), QStringLiteral("dev2"), 5000);
  // The reload that renamed dev must not put the stored text of the selected entry over what is in
  // the editor.
  QCOMPARE(ui.window.editor()->text(), kTest.content + "abcd");
}

void MainWindowTest::ownSavesDoNotReload() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // Both spies are created after the start, so the first filling of the list isn't counted.
  QSignalSpy rebuilt(&ui.state, &AppState::treeDataChanged);
  QSignalSpy checked(&ui.state, &AppState::storeChecked);
  ui.window.editor()->setFocus();
  QTest::keyClicks(ui.window.editor(), "xy");
  QTest::mouseClick(row(ui, kDev)->toggle(), Qt::LeftButton);
  // The store check runs later and reports a flag. False in the last report, together with no
  // treeDataChanged at all, shows that the window recognised the changes as its own and left the
  // list as it was.
  QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
  QVERIFY(!checked.last().first().toBool());
  QCOMPARE(rebuilt.size(), 0);
}

// The editor keeps what is typed and the state reads it when asked: the switch saves it, the
// state shows it, and it is there again after another entry was shown.
void MainWindowTest::typedTextIsSavedAndShownWhereverItIsRead() {
  UiHome home({kDev, kTest});
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());
  ui.window.editor()->setFocus();
  QTest::keyClick(ui.window.editor(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(ui.window.editor(), "ab");

  // The switch saves the whole entry, so the save has to pick up the letters still held by the
  // editor. Dev was on, so the status sent is "off".
  QTest::mouseClick(row(ui, kDev)->toggle(), Qt::LeftButton);
  // Deleting an unknown id acts as a marker: writes run in call order, so every save issued before
  // it has been recorded when it returns.
  ui.client.bridge().call_and_wait("delete_data_json_cmd", OrderedJson{{"id", "none"}});
  const auto calls = writes->snapshot();
  QCOMPARE(calls.size() > 0, true);
  const auto& last = calls.back()["data"];
  QCOMPARE(QString::fromStdString(last["content"].get<std::string>()), kDev.content + "ab");
  QCOMPARE(last["status"].get<std::string>(), std::string("off"));

  QCOMPARE(ui.state.editorContent(), kDev.content + "ab");
  QCOMPARE(ui.state.findItem(kDev.id)->content, kDev.content + "ab");
  QTest::mouseClick(row(ui, kTest), Qt::LeftButton);
  QCOMPARE(ui.window.editor()->text(), kTest.content);
  // The editor shows the other entry by now, so "ab" must have been handed over to dev's item when
  // the selection moved.
  QCOMPARE(ui.state.treeData().first().content, kDev.content + "ab");
  QTest::mouseClick(row(ui, kDev), Qt::LeftButton);
  QCOMPARE(ui.window.editor()->text(), kDev.content + "ab");
  // Looks for the end of dev's content with the typed letters joined to it, which shows that the
  // text reached the disk as well as the state.
  QVERIFY(readFile(home.dataFile(QStringLiteral("data/data.json"))).contains("dev.localab"));
}

// The program's own start: the window's first frame is the loading screen alone; the interface is
// built behind it, and only then does loading begin.
void MainWindowTest::aStartingProgramShowsTheLoadingScreenBeforeTheInterface() {
  UiHome home({kDev});
  // Counts the requests for the list, which tells whether loading has begun.
  auto lists = std::make_shared<Recorder>();
  ui::BridgeClient client(
      std::make_unique<CommandBridge>(home.context(), recording("get_data_json", lists)));
  AppState state(client);
  // The watcher has to exist before the window, which takes it in its constructor, so it starts
  // without a parent. Giving it to the window afterwards makes the window delete it.
  auto* system = new ui::FixedThemeWatcher(false);
  ui::MainWindow window(state, system, nullptr, ui::MainWindow::Build::AfterFirstFrame);
  system->setParent(&window);
  QSignalSpy built(&window, &ui::MainWindow::built);
  QSignalSpy ready(&window, &ui::MainWindow::ready);

  window.show();
  // Called while nothing is built yet. The request has to be kept until the interface exists,
  // which is why no list may have been asked for at this point and editor() is still null.
  window.start();
  QVERIFY(window.loadingScreen());
  QVERIFY(!window.isBuilt());
  QVERIFY(!window.editor());
  QCOMPARE(lists->size(), std::size_t(0));

  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // The loading screen's first frame starts the build, well before the second that a window never
  // painted waits for.
  QTRY_VERIFY_WITH_TIMEOUT(window.isBuilt(), 700);
  QCOMPARE(built.size(), 1);
  // wait() sees only signals sent after it is called. If ready came while the test was waiting for
  // the build, the missing loading screen shows that instead.
  QVERIFY(ready.wait(10000) || !window.loadingScreen());
  // Exactly one request: the early start() was neither lost nor carried out twice.
  QCOMPARE(lists->size(), std::size_t(1));
  QCOMPARE(window.editor()->text(), kDev.content);
  QCOMPARE(window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->title(), kDev.name);
  QVERIFY(window.findChild<ui::Header*>()->isVisible());
}

// The header's tools and the context menu's items do what their action does, and only that.
void MainWindowTest::headerToolsAndMenuItemsTriggerTheWindowsActions() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  auto& actions = ui.window.actions();
  // One spy for each action shows both that the right action fired and that a neighbouring one did
  // not.
  QSignalSpy added(actions.action(WindowActions::Add), &QAction::triggered);
  QSignalSpy settings(actions.action(WindowActions::Settings), &QAction::triggered);
  QSignalSpy edited(actions.action(WindowActions::Edit), &QAction::triggered);
  QSignalSpy deleted(actions.action(WindowActions::Delete), &QAction::triggered);

  // The tip is compared with the action's own text, so changing the wording in the action needs no
  // change here.
  QCOMPARE(ui.window.findChild<ui::Header*>()->findChild<ui::ToolIcon*>("addIcon")->tip(),
           actions.action(WindowActions::Add)->toolTip());
  QTest::mouseClick(ui.window.findChild<ui::Header*>()->findChild<ui::ToolIcon*>("addIcon"),
                    Qt::LeftButton);
  QCOMPARE(added.size(), 1);
  // Closes the entry dialog before the next tool is clicked, so that it doesn't stay open over the
  // rest of the test.
  ui.window.hostDialog()->onSetVisible(false);
  QTest::mouseClick(ui.window.findChild<ui::Header*>()->findChild<ui::ToolIcon*>("settingsIcon"),
                    Qt::LeftButton);
  QCOMPARE(settings.size(), 1);
  QVERIFY(ui.window.setting()->isVisible());
  ui.window.setting()->onSetVisible(false);

  rightClick(row(ui, kDev));
  QCOMPARE(ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("deleteItem")->text(),
           actions.action(WindowActions::Delete)->text());
  QTest::mouseClick(ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("deleteItem"),
                    Qt::LeftButton);
  // Delete fired once and Edit not at all, which would show two items wired to each other's
  // action.
  QCOMPARE(deleted.size(), 1);
  QCOMPARE(edited.size(), 0);
  QVERIFY(ui.window.confirmDeleteBox()->isVisible());
}

// A shortcut on the window fires from anywhere in it, but not while a dialog, the drawer or the
// delete confirmation is open: the keys are theirs then.
void MainWindowTest::windowShortcutsWaitWhileAnOverlayIsOpen() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.window.activateWindow();
  // Qt only matches shortcuts in the active window, so without this wait the first press could go
  // unnoticed.
  QVERIFY(QTest::qWaitForWindowActive(&ui.window));

  // An action of the test's own, so that firing it opens nothing and only raises the counter. It
  // is declared after the interface and so is destroyed first, taking itself off the window.
  QAction probe;
  probe.setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
  int fired = 0;
  connect(&probe, &QAction::triggered, &probe, [&fired] { ++fired; });
  ui.window.actions().add(&probe);
  // Sends the keys to the widget that has the focus, as the keyboard would, or to the window if
  // none has it. This matters with an overlay open, when the focus may be inside it.
  auto press = [&ui] {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &ui.window;
    QTest::keyClick(target, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
  };

  press();
  QCOMPARE(fired, 1);
  QVERIFY(!ui.window.overlayOpen());

  struct Case {
    const char* name;
    std::function<void()> open;
    std::function<void()> close;
  };
  // Overlays are opened through the state, as the program does it, and closed through their own
  // widgets. The name goes into the failure message, since one loop runs all the cases.
  const std::vector<Case> cases{
      {"entry dialog", [&] { ui.state.onOpenHostDialog(QStringLiteral("add")); },
       [&] { ui.window.hostDialog()->onSetVisible(false); }},
      {"permission dialog", [&] { emit ui.state.permissionDialogRequested(); },
       [&] { ui.window.permissionDialog()->onSetVisible(false); }},
      {"delete confirmation", [&] { emit ui.state.deleteConfirmationRequested(kDev); },
       [&] { QTest::mouseClick(ui.window.confirmDeleteBox()->cancelButton(), Qt::LeftButton); }},
      {"settings drawer", [&] { ui.state.onOpenSetting(); },
       [&] { ui.window.setting()->onSetVisible(false); }},
  };
  // The counter is 1 when a round begins. A press with the overlay open must leave it at 1, and
  // the press after closing must make it 2, which also shows that the shortcut came back.
  for (const Case& overlay : cases) {
    overlay.open();
    QVERIFY2(ui.window.overlayOpen(), overlay.name);
    press();
    QVERIFY2(fired == 1, overlay.name);
    overlay.close();
    QVERIFY2(!ui.window.overlayOpen(), overlay.name);
    press();
    QVERIFY2(fired == 2, overlay.name);
    // Back to the value each round starts from.
    fired = 1;
  }
  // Menus and lists float over the window without taking it: a shortcut still fires.
  rightClick(row(ui, kDev));
  QVERIFY(ui.state.contextMenuVisible());
  // An open context menu doesn't count as an overlay, and overlayOpen() is what the cases above
  // tie the blocked shortcut to.
  QVERIFY(!ui.window.overlayOpen());
}

// The window's one style sheet reaches widgets that are windows of their own (the header tool's
// dark tip) and the rules scoped to one widget (the system bar's caption).
void MainWindowTest::styleSheetReachesTheToolTipAndTheSystemBar() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  ui::ToolIcon* add = ui.window.findChild<ui::Header*>()->findChild<ui::ToolIcon*>("addIcon");
  // The tip is brought up by an enter event made by hand, so the test doesn't depend on where the
  // real mouse pointer is.
  QEnterEvent enter(QPointF(5, 5), add->mapToGlobal(QPointF(5, 5)),
                    add->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(add, &enter);
  auto* tip = add->findChild<QLabel*>(QStringLiteral("darkTip"));
  QVERIFY(tip);
  QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), 2000);
  QCOMPARE(tip->text(), QStringLiteral("新增配置 (Ctrl+N)"));
  // Reads a pixel from the picture of the tip itself, so it checks the painted background and not
  // just a palette entry. The point is centred and two rows from the top, away from the corners
  // and above the text.
  const QImage shown = tip->grab().toImage();
  QCOMPARE(QColor(shown.pixel(shown.width() / 2, 2)), ui::kDarkTip);

  // The system bar belongs to the system entry, so that one has to be selected before the bar
  // shows.
  ui.state.onChangeMenuId(AppState::ROOT_ID);
  ui::SystemBar* bar = ui.window.systemBar();
  QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 2000);
  // The info grey, as dark as it must be to read on the background.
  QCOMPARE(bar->caption()->palette().color(QPalette::WindowText).rgba(),
           ui::readableColors(ui.window.currentPalette()).muted.rgba());
  QCOMPARE(bar->caption()->font().pixelSize(), 12);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
