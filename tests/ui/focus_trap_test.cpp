// The keyboard inside the window's overlays: focus stays in an open overlay, nothing behind it
// takes a key, Escape closes it and Enter confirms a delete.
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "ui/editor/code_editor.h"
#include "ui/overlays/confirm_delete_box.h"
#include "ui/overlays/focus_trap.h"
#include "ui/overlays/handler_host_dialog.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::EntryItem;

namespace {

// kDev stays in place through the tests and is the entry being edited; kTest is the one the delete
// test removes.
const EntryItem kDev{"9a8b7c6d-5555-4d4d-8e8e-000000000001", "dev", "127.0.0.1 dev.local", "on",
                     true};
const EntryItem kTest{"9a8b7c6d-5555-4d4d-8e8e-000000000002", "test", "10.0.0.2 test.local", "off",
                      false};

// A key as the user presses it: to whatever has the keyboard focus now.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Looked up on each call, because the previous key may have moved the focus. With no focus
  // widget the check fails and returns from this helper alone: the calling test is marked failed
  // but runs on.
  QWidget* target = QApplication::focusWidget();
  QVERIFY2(target, "nothing has the keyboard focus");
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void typeKeys(const QString& text) {
  QWidget* target = QApplication::focusWidget();
  QVERIFY2(target, "nothing has the keyboard focus");
  QTest::keyClicks(target, text);
}

bool focusInside(const QWidget* overlay) {
  const QWidget* focus = QApplication::focusWidget();
  // isAncestorOf() is false for the widget itself, so focus on the overlay's own frame needs the
  // separate comparison. No focus at all counts as outside.
  return focus && (focus == overlay || overlay->isAncestorOf(focus));
}

}  // namespace

// Qt Test runs each private slot as a test. Each one builds its own UiHome and Interface, so no
// entries or settings carry over between them.
class FocusTrapTest : public QObject {
  Q_OBJECT
 private slots:
  // Paired by name: the _data slot supplies the rows, and the test below runs once per row.
  void theEntryDialogKeepsTheKeyboard_data();
  void theEntryDialogKeepsTheKeyboard();
  void tabCyclesThroughTheDialogsControls();
  void enterConfirmsTheDeleteBoxAndEscapeLeavesIt();
  void escapeOnAnOpenListClosesOnlyTheList();
  void fieldsScrolledOutOfSightComeBeforeTheFooter();
};

void FocusTrapTest::theEntryDialogKeepsTheKeyboard_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  // Qt reports Shift+Tab as Key_Backtab with the shift modifier still set, so both are sent.
  QTest::addRow("shift+tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
  QTest::addRow("tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
}

void FocusTrapTest::theEntryDialogKeepsTheKeyboard() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  // Declared before the interface, so the interface is destroyed first and its home directory
  // outlives it.
  UiHome home;
  home.seed({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onChangeMenuId(kDev.id);
  auto* editor = ui.window.findChild<ui::CodeEditor*>();
  QVERIFY(editor);
  QTRY_COMPARE(editor->text(), kDev.content);
  editor->setFocus();
  QTRY_VERIFY(editor->hasFocus());
  // Kept for the last check: neither the stray keys nor the cancelled form may change the hosts
  // file.
  const QString hostsBefore = home.hostsText();

  // onHandleEdit() takes no entry, so the context menu has to be opened on kDev first to choose
  // it.
  ui.state.onHandleContextMenu(QPoint(50, 100), *ui.state.findItem(kDev.id));
  ui.state.onHandleEdit();
  auto* dialog = ui.window.findChild<ui::HandlerHostDialog*>();
  QVERIFY(dialog && dialog->isOpen());
  QTRY_VERIFY(focusInside(dialog));

  // However far the user tabs, the keys stay in the dialog and never reach the entry behind it.
  for (int i = 0; i < 12; ++i) {
    press(key, Qt::KeyboardModifiers(modifiers));
    QVERIFY2(focusInside(dialog),
             qPrintable(QStringLiteral("focus left the dialog after %1 keys").arg(i + 1)));
  }
  // These letters go wherever twelve tabs have left the focus. Had it slipped back to the editor,
  // its text would now differ from kDev's.
  typeKeys(QStringLiteral("abc"));
  QCOMPARE(editor->text(), kDev.content);
  QCOMPARE(ui.state.findItem(kDev.id)->content, kDev.content);

  // Escape does not throw the form away; its cancel button, reached by Tab, closes it and the
  // keyboard goes back to the editor.
  press(Qt::Key_Escape);
  QVERIFY(dialog->isOpen());
  // The limit keeps an unreachable button from looping forever; the comparison after the loop then
  // reports it.
  for (int i = 0; i < 12 && QApplication::focusWidget() != dialog->cancelButton(); ++i) {
    press(Qt::Key_Tab);
  }
  QCOMPARE(QApplication::focusWidget(), dialog->cancelButton());
  // Space presses the focused button, so the dialog is closed without the mouse.
  press(Qt::Key_Space);
  QVERIFY(!dialog->isOpen());
  QTRY_VERIFY(editor->hasFocus());
  QCOMPARE(editor->text(), kDev.content);
  QCOMPARE(home.hostsText(), hostsBefore);
}

void FocusTrapTest::tabCyclesThroughTheDialogsControls() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.findChild<ui::HandlerHostDialog*>();
  QVERIFY(dialog && dialog->isOpen());
  auto* trap = dialog->findChild<ui::FocusTrap*>();
  QVERIFY(trap);
  const QList<QWidget*> chain = trap->chain();
  QVERIFY2(chain.size() >= 3, "the dialog offers its fields and buttons to Tab");
  QTRY_VERIFY(focusInside(dialog));
  QWidget* start = QApplication::focusWidget();
  // The start is recorded too, so visited ends one longer than the chain: with 4 controls it holds
  // 5 entries, and entries 0 and 4 must be the same widget.
  QList<QWidget*> visited{start};
  for (qsizetype i = 0; i < chain.size(); ++i) {
    press(Qt::Key_Tab);
    visited.append(QApplication::focusWidget());
  }
  // A full round visits every control once and comes back to where it started.
  QCOMPARE(visited.last(), start);
  // With the first and last entries equal, the list has room for each control just once, so
  // finding them all also rules out repeats.
  for (QWidget* control : chain) QVERIFY(visited.contains(control));
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  // Going back from the start must land on the control visited just before the round closed: index
  // 3 of 5 in the example above.
  QCOMPARE(QApplication::focusWidget(), visited[visited.size() - 2]);
}

void FocusTrapTest::enterConfirmsTheDeleteBoxAndEscapeLeavesIt() {
  UiHome home;
  home.seed({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  // The item must still exist, since the result of findItem() is dereferenced. The second call
  // therefore relies on Escape having kept kTest.
  auto ask = [&ui](const EntryItem& item) {
    ui.state.onHandleContextMenu(QPoint(50, 100), *ui.state.findItem(item.id));
    ui.state.onHandleDelete();
  };
  ask(kTest);
  auto* box = ui.window.findChild<ui::ConfirmDeleteBox*>();
  QVERIFY(box && box->isVisible());
  QTRY_VERIFY(focusInside(box));
  press(Qt::Key_Escape);
  QVERIFY(!box->isVisible());
  QVERIFY(ui.state.findItem(kTest.id));

  ask(kTest);
  QVERIFY(box->isVisible());
  QTRY_VERIFY(focusInside(box));
  press(Qt::Key_Return);
  // The deletion is waited for, while the Escape above is checked at once: the box must be gone as
  // soon as that key is handled.
  QTRY_VERIFY(!ui.state.findItem(kTest.id));
  QTRY_VERIFY(!box->isVisible());
  QVERIFY(ui.state.findItem(kDev.id));
}

void FocusTrapTest::escapeOnAnOpenListClosesOnlyTheList() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenSetting();
  auto* drawer = ui.window.findChild<ui::Setting*>();
  QVERIFY(drawer);
  QTRY_VERIFY(drawer->isVisible());
  auto* combo = drawer->findChild<QComboBox*>();
  QVERIFY(combo);
  combo->setFocus();
  combo->showPopup();
  QTRY_VERIFY(QApplication::activePopupWidget());
  // Sent straight to the popup rather than through press(), so the list is sure to be what
  // receives this first Escape.
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!QApplication::activePopupWidget());
  QVERIFY(drawer->isVisible());
  // With the list gone, the same key from the focused widget now closes the drawer.
  press(Qt::Key_Escape);
  QTRY_VERIFY(!drawer->isVisible());
}

// The advanced page is taller than the drawer: its last fields are below the footer on the screen,
// yet Tab reaches them before the footer's buttons, in the page's order.
void FocusTrapTest::fieldsScrolledOutOfSightComeBeforeTheFooter() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenSetting();
  auto* drawer = ui.window.findChild<ui::Setting*>();
  QTRY_VERIFY(drawer && drawer->isVisible());
  drawer->selectTab(ui::Setting::kAdvancedTab);
  // Read after the tab is selected, so that the chain is taken with the advanced page on show.
  const QList<QWidget*> chain = drawer->findChild<ui::FocusTrap*>()->chain();
  QVERIFY(!chain.isEmpty());
  QCOMPARE(chain.last(), drawer->saveButton());
  const qsizetype save = chain.indexOf(drawer->saveButton());
  for (const char* name : {"afterWriteCommand", "writeScope", "elevation"}) {
    auto* field = drawer->findChild<QWidget*>(QLatin1String(name));
    QVERIFY2(field, name);
    // indexOf() gives -1 for a field missing from the chain, which would pass the "before save"
    // test by itself; hence the check for 0 or more. The name in the message tells which field
    // failed.
    QVERIFY2(chain.indexOf(field) >= 0 && chain.indexOf(field) < save, name);
  }
}

// Supplies main() with a QApplication, which widgets need. The moc include follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(FocusTrapTest)
#include "focus_trap_test.moc"
