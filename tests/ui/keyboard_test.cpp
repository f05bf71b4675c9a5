// The window by the keys alone: Ctrl+Tab and F6 between its parts, the entry list and its menu,
// the settings' tab bar, and Tab through every form in the order it is shown.
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "ui/editor/code_editor.h"
#include "ui/list/context_menu.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/focus_trap.h"
#include "ui/overlays/handler_host_dialog.h"
#include "ui/overlays/permission_dialog.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/tab_strip.h"
#include "ui/window/header.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::EntryItem;

namespace {

const EntryItem kDev{"9a8b7c6d-6666-4d4d-8e8e-000000000001", "dev", "127.0.0.1 dev.local", "on",
                     true};
const EntryItem kTest{"9a8b7c6d-6666-4d4d-8e8e-000000000002", "test", "10.0.0.2 test.local", "off",
                      false};

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  QVERIFY2(target, "nothing has the keyboard focus");
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

bool within(const QWidget* region) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == region || region->isAncestorOf(focus));
}

// The status data.json holds for an entry.
QString storedStatus(const UiHome& home, const QString& id) {
  const QJsonDocument data =
      QJsonDocument::fromJson(readFile(home.dataFile(QStringLiteral("data/data.json"))).toUtf8());
  const QJsonArray entries =
      data.isArray() ? data.array() : data.object().value(QStringLiteral("list")).toArray();
  for (const QJsonValue& entry : entries) {
    if (entry[QStringLiteral("id")].toString() == id) {
      return entry[QStringLiteral("status")].toString();
    }
  }
  return {};
}

QWidget* entryList(ui::MainWindow& window) {
  return window.findChild<ui::RowList*>();
}

// Where a control is shown in `overlay`: its top, then its left.
QPoint placeIn(const QWidget* control, const QWidget* overlay) {
  return control->mapTo(overlay, QPoint(0, 0));
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT
 private slots:
  void partKeysLeaveTheEditorAndTabStillIndents();
  void theEntryListMovesSwitchesAndOpensItsMenuByKeys();
  void theMenuByKeys();
  void theSettingsTabsAreATabBar();
  void formsTabTopToBottomThenTheirButtons();
  void everyButtonAndSwitchTakesTheFocus();
};

void KeyboardTest::partKeysLeaveTheEditorAndTabStillIndents() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onChangeMenuId(kDev.id);
  auto* editor = ui.window.findChild<ui::CodeEditor*>();
  QTRY_COMPARE(editor->text(), kDev.content);
  editor->setFocus();
  QTRY_VERIFY(editor->hasFocus());
  editor->setCursorPosition(0, 0);
  press(Qt::Key_Tab);
  QVERIFY2(editor->text().startsWith(QStringLiteral("  127")), qPrintable(editor->text()));
  QVERIFY(editor->hasFocus());

  auto* header = ui.window.findChild<ui::Header*>();
  QWidget* list = entryList(ui.window);
  QVERIFY(header && list);
  // Forwards round the parts: from the editor to the header's buttons, then the list.
  press(Qt::Key_Tab, Qt::ControlModifier);
  QVERIFY2(within(header), "Ctrl+Tab did not leave the editor for the header");
  press(Qt::Key_F6);
  QCOMPARE(QApplication::focusWidget(), list);
  // Backwards: Shift+F6 and Ctrl+Shift+Tab.
  press(Qt::Key_F6, Qt::ShiftModifier);
  QVERIFY(within(header));
  press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), editor);
  // The editor's text is only what the one Tab indented.
  QCOMPARE(editor->text(), QStringLiteral("  ") + kDev.content);
}

void KeyboardTest::theEntryListMovesSwitchesAndOpensItsMenuByKeys() {
  UiHome home;
  home.seed({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QWidget* list = entryList(ui.window);
  QVERIFY(list);
  QCOMPARE(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  list->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(list->hasFocus());

  press(Qt::Key_Home);
  QCOMPARE(ui.state.getActiveMenuId(), ui::AppState::ROOT_ID);
  press(Qt::Key_Down);
  QCOMPARE(ui.state.getActiveMenuId(), kDev.id);
  press(Qt::Key_Down);
  QCOMPARE(ui.state.getActiveMenuId(), kTest.id);
  press(Qt::Key_Down);
  QCOMPARE(ui.state.getActiveMenuId(), kTest.id);
  press(Qt::Key_Home);
  QCOMPARE(ui.state.getActiveMenuId(), ui::AppState::ROOT_ID);
  press(Qt::Key_End);
  QCOMPARE(ui.state.getActiveMenuId(), kTest.id);

  // Space switches the selected entry as a click on its switch: the switch moves and the entry is
  // saved on.
  ui::SidebarRow* row = ui.window.sidebar()->rowFor(kTest.id);
  QVERIFY(row && !row->toggle()->isChecked());
  press(Qt::Key_Space);
  QVERIFY(row->toggle()->isChecked());
  QTRY_COMPARE(storedStatus(home, kTest.id), QStringLiteral("on"));
  QTRY_VERIFY(home.hostsText().contains(kTest.content));
  QVERIFY(list->hasFocus());

  // Enter edits the selected entry.
  press(Qt::Key_Return);
  auto* dialog = ui.window.findChild<ui::HandlerHostDialog*>();
  QVERIFY(dialog && dialog->isOpen());
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->text(), kTest.name);
}

void KeyboardTest::theMenuByKeys() {
  UiHome home;
  home.seed({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QWidget* list = entryList(ui.window);
  list->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(list->hasFocus());
  press(Qt::Key_Home);
  press(Qt::Key_Down);
  QCOMPARE(ui.state.getActiveMenuId(), kDev.id);

  // The Menu key opens the row's menu with the keys on its first item.
  press(Qt::Key_Menu);
  QVERIFY(ui.state.contextMenuVisible());
  QCOMPARE(ui.state.contextMenuItem().id, kDev.id);
  auto* menu = ui.window.findChild<ui::ContextMenu*>();
  QVERIFY(menu);
  auto* editItem = menu->findChild<ui::ContextMenuItem*>(QStringLiteral("editItem"));
  auto* deleteItem = menu->findChild<ui::ContextMenuItem*>(QStringLiteral("deleteItem"));
  QVERIFY(editItem && deleteItem);
  QCOMPARE(QApplication::focusWidget(), editItem);
  press(Qt::Key_Down);
  QCOMPARE(QApplication::focusWidget(), deleteItem);
  press(Qt::Key_Down);
  QCOMPARE(QApplication::focusWidget(), editItem);
  // Escape closes it and gives the keys back to the list.
  press(Qt::Key_Escape);
  QVERIFY(!ui.state.contextMenuVisible());
  QCOMPARE(QApplication::focusWidget(), list);

  // Shift+F10 opens it too; Enter on "删除" asks to delete that entry, not to edit it.
  press(Qt::Key_F10, Qt::ShiftModifier);
  QVERIFY(ui.state.contextMenuVisible());
  QTRY_COMPARE(QApplication::focusWidget(), editItem);
  press(Qt::Key_Up);
  QCOMPARE(QApplication::focusWidget(), deleteItem);
  press(Qt::Key_Return);
  auto* box = ui.window.findChild<ui::ConfirmDeleteBox*>();
  QVERIFY(box && box->isVisible());
  QVERIFY(!ui.window.findChild<ui::HandlerHostDialog*>() ||
          !ui.window.findChild<ui::HandlerHostDialog*>()->isOpen());
  press(Qt::Key_Return);
  QTRY_VERIFY(!ui.state.findItem(kDev.id));
  QVERIFY(ui.state.findItem(kTest.id));
  // Back in the list once the box has gone.
  QTRY_COMPARE(QApplication::focusWidget(), list);
}

void KeyboardTest::theSettingsTabsAreATabBar() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenSetting();
  auto* drawer = ui.window.findChild<ui::Setting*>();
  QTRY_VERIFY(drawer && drawer->isVisible());
  QTRY_VERIFY(within(drawer));
  const QString theme = ui::Setting::kThemeTab;
  const QString advanced = ui::Setting::kAdvancedTab;
  const QString about = ui::Setting::kAboutTab;
  QCOMPARE(drawer->tabActive(), theme);
  press(Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(drawer->tabActive(), advanced);
  press(Qt::Key_PageDown, Qt::ControlModifier);
  QCOMPARE(drawer->tabActive(), about);
  press(Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(drawer->tabActive(), theme);
  press(Qt::Key_PageUp, Qt::ControlModifier);
  QCOMPARE(drawer->tabActive(), about);
  press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(drawer->tabActive(), advanced);
  QVERIFY(drawer->isVisible());

  // The tab bar takes the focus by Tab, and the arrows choose a tab on it.
  auto* strip = drawer->findChild<ui::TabStrip*>();
  QVERIFY(strip);
  for (int i = 0; i < 20 && QApplication::focusWidget() != strip; ++i) press(Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), strip);
  press(Qt::Key_Right);
  QCOMPARE(drawer->tabActive(), about);
  press(Qt::Key_Right);
  QCOMPARE(drawer->tabActive(), theme);
  press(Qt::Key_Left);
  QCOMPARE(drawer->tabActive(), about);
  press(Qt::Key_Home);
  QCOMPARE(drawer->tabActive(), theme);

  // On the advanced tab the switches take the focus and Space switches them.
  press(Qt::Key_Right);
  QCOMPARE(drawer->tabActive(), advanced);
  auto* tray = drawer->findChild<ui::Switch*>(QStringLiteral("keepInTray"));
  QVERIFY(tray);
  const bool before = tray->isChecked();
  for (int i = 0; i < 20 && QApplication::focusWidget() != tray; ++i) press(Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), tray);
  press(Qt::Key_Space);
  QCOMPARE(tray->isChecked(), !before);
}

void KeyboardTest::formsTabTopToBottomThenTheirButtons() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  // A disabled button (confirm on an empty form) is no stop for Tab.
  auto checkOrder = [](QWidget* overlay, QList<QPushButton*> buttonsLast) {
    buttonsLast.removeIf([](const QPushButton* button) { return !button->isEnabled(); });
    auto* trap = overlay->findChild<ui::FocusTrap*>();
    QVERIFY(trap);
    const QList<QWidget*> chain = trap->chain();
    QVERIFY(chain.size() > buttonsLast.size());
    for (qsizetype i = 1; i < chain.size(); ++i) {
      const QPoint a = placeIn(chain[i - 1], overlay);
      const QPoint b = placeIn(chain[i], overlay);
      const bool sameRow =
          std::abs((a.y() + chain[i - 1]->height() / 2) - (b.y() + chain[i]->height() / 2)) < 10;
      QVERIFY2(sameRow ? a.x() < b.x() : a.y() < b.y(),
               qPrintable(chain[i - 1]->objectName() + " before " + chain[i]->objectName()));
    }
    const QList<QWidget*> last = chain.mid(chain.size() - buttonsLast.size());
    for (qsizetype i = 0; i < buttonsLast.size(); ++i) QCOMPARE(last[i], buttonsLast[i]);
  };

  // The entry dialog: its fields and their clear buttons, top to bottom, then cancel and confirm.
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.findChild<ui::HandlerHostDialog*>();
  QVERIFY(dialog && dialog->isOpen());
  checkOrder(dialog, {dialog->cancelButton(), dialog->confirmButton()});
  dialog->cancelButton()->click();
  QVERIFY(!dialog->isOpen());

  // The password dialog: the field, then its show-password button, reachable by Tab.
  emit ui.state.permissionDialogRequested();
  auto* password = ui.window.findChild<ui::PermissionDialog*>();
  QTRY_VERIFY(password && password->isVisible());
  checkOrder(password, {password->cancelButton(), password->confirmButton()});
  auto* field = password->findChild<QLineEdit*>(QStringLiteral("passwordField"));
  QVERIFY(field);
  QToolButton* reveal = nullptr;
  for (QWidget* w : password->findChild<ui::FocusTrap*>()->chain()) {
    if (auto* button = qobject_cast<QToolButton*>(w); button && field->isAncestorOf(button)) {
      reveal = button;
    }
  }
  QVERIFY2(reveal, "the show-password button is not in the Tab order");
  reveal->setFocus(Qt::TabFocusReason);
  QCOMPARE(field->echoMode(), QLineEdit::Password);
  press(Qt::Key_Space);
  QCOMPARE(field->echoMode(), QLineEdit::Normal);
  password->cancelButton()->click();

  // The drawer: its close button, the tabs, each page's fields, then the footer. Tall enough
  // that no field is scrolled out of sight, so the order can be read off the screen.
  ui.window.resize(ui.window.width(), 1200);
  ui.state.onOpenSetting();
  auto* drawer = ui.window.findChild<ui::Setting*>();
  QTRY_VERIFY(drawer && drawer->isVisible());
  for (const QString& tab : {ui::Setting::kThemeTab, ui::Setting::kAdvancedTab}) {
    drawer->selectTab(tab);
    QList<QPushButton*> footer{drawer->closeButton(), drawer->resetButton()};
    if (tab == ui::Setting::kAdvancedTab) {
      footer.append(drawer->exportButton());
      footer.append(drawer->findChild<QPushButton*>(QStringLiteral("settingImport")));
    }
    footer.append(drawer->saveButton());
    checkOrder(drawer, footer);
    const QList<QWidget*> chain = drawer->findChild<ui::FocusTrap*>()->chain();
    QCOMPARE(chain.value(0), drawer->headerCloseButton());
    QCOMPARE(chain.value(1), drawer->tabStrip());
  }
}

void KeyboardTest::everyButtonAndSwitchTakesTheFocus() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  auto* header = ui.window.findChild<ui::Header*>();
  const QList<QAbstractButton*> buttons = header->findChildren<QAbstractButton*>();
  QVERIFY(buttons.size() >= 5);
  for (QAbstractButton* button : buttons) {
    QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
  }
  auto* addIcon = header->findChild<QWidget*>(QStringLiteral("addIcon"));
  auto* settingsIcon = header->findChild<QWidget*>(QStringLiteral("settingsIcon"));
  QVERIFY(addIcon && settingsIcon);
  // The window's own Tab goes from the close button through the header's buttons and on.
  header->closeButton()->setFocus(Qt::TabFocusReason);
  QList<QWidget*> seen;
  for (int i = 0; i < 8; ++i) {
    seen.append(QApplication::focusWidget());
    press(Qt::Key_Tab);
  }
  QVERIFY(seen.contains(addIcon));
  QVERIFY(seen.contains(settingsIcon));
  QVERIFY(seen.contains(entryList(ui.window)));
  // Space on the settings tool opens the drawer.
  settingsIcon->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Space);
  QTRY_VERIFY(ui.window.findChild<ui::Setting*>() &&
              ui.window.findChild<ui::Setting*>()->isVisible());
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
