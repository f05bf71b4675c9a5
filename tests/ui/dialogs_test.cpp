// The entry dialog as a user fills it in, against the real command layer.
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "ui/editor/code_editor.h"
#include "ui/editor/system_bar.h"
#include "ui/list/context_menu.h"
#include "ui/list/sidebar.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/toast.h"
#include "ui/window/header.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::EntryItem;

namespace {

// Types text of any script, one character at a time, as a keyboard with an input method would.
void typeText(QWidget* widget, const QString& text) {
  // Goes by code point, not by QChar, so a character made of a surrogate pair arrives in one key
  // event instead of two halves.
  for (const uint codePoint : text.toUcs4()) {
    const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
    // The field takes the character from the event's text, so the key code need not match any real
    // key.
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, character, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, character, Qt::NoModifier);
  }
}

// Takes the same two steps as a user: the context menu chooses the entry, then its edit command
// opens the dialog. The entry is looked up by id, so the dialog gets its present state in the list
// and not the constant the test was seeded with. It has to be in the list, because the result is
// dereferenced at once.
void openEdit(Interface& ui, const EntryItem& item) {
  ui.state.onHandleContextMenu(QPoint(50, 100), *ui.state.findItem(item.id));
  ui.state.onHandleEdit();
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void addingCreatesAnEntryThatStartsOff();
  void titleHoldsTenUtf16Units_data();
  void titleHoldsTenUtf16Units();
  void titleLosesBlanksAtEitherEndAsTyped_data();
  void titleLosesBlanksAtEitherEndAsTyped();
  void blankTitlesCannotBeSaved();
  void aTakenTitleIsRefused_data();
  void aTakenTitleIsRefused();
  void editingKeepsIdAndContent();
  void aLongNameIsShownWholeAndKept();
  void theTitleSaysWhenItIsFull();
  void editShowsTheSwitchAsItIsNow();
  void cancelClosesWithoutSaving();
  void systemHostsTextComesInAsANewEntry();
  void aKeptVersionCanBeShownAndBroughtIn();
};

void DialogsTest::addingCreatesAnEntryThatStartsOff() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  QTest::mouseClick(ui.window.findChild<ui::Header*>()->findChild<ui::ToolIcon*>("addIcon"),
                    Qt::LeftButton);
  auto* dialog = ui.window.hostDialog();
  QVERIFY(dialog->isOpen());
  QCOMPARE(dialog->heading()->text(), QStringLiteral("新增配置"));
  QVERIFY(!dialog->findChild<ui::Switch*>(QStringLiteral("hostStatus"))->isChecked());
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->text(), QString());
  QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->hasFocus());
  QVERIFY(!dialog->saveButton()->isEnabled());

  // Covers three kinds of blank in one go: the leading ones are dropped, the one between the words
  // stays, and the last one goes when the title is saved.
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "  my hosts ");
  QVERIFY(dialog->saveButton()->isEnabled());
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), Qt::Key_Return);
  // The dialog closes without waiting for the save, so the list is waited for separately below.
  QVERIFY(!dialog->isOpen());

  // The seeded entry plus the new one, which is put at the end.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), 2, 5000);
  const EntryItem added = ui.state.treeData().last();
  QCOMPARE(added.name, QStringLiteral("my hosts"));
  QCOMPARE(added.status, QStringLiteral("off"));
  QCOMPARE(added.content, QString());
  // The third group of a version 4 UUID starts with 4 and the fourth with 8, 9, a or b, so a
  // random id of the wrong form fails here.
  static const QRegularExpression uuid4(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  QVERIFY2(uuid4.match(added.id).hasMatch(), qPrintable(added.id));
  // The new entry is selected once the list has been reloaded.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.menuId(), added.id, 5000);
  QCOMPARE(ui.window.findChild<ui::Header*>()->titleLabel()->text(), QStringLiteral("my hosts"));
  // Looks in the data file as well, so an entry that exists only in memory does not pass.
  QVERIFY(readFile(home.dataFile(QStringLiteral("data/data.json"))).contains(added.id));
}

void DialogsTest::titleHoldsTenUtf16Units_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::addRow("latin") << "abcdefghijkl"
                         << "abcdefghij";
  // Twelve characters of one UTF-16 unit each, cut to ten just like the Latin row. A limit in
  // UTF-8 bytes would stop after three, at three bytes each.
  QTest::addRow("chinese") << "一二三四五六七八九十十一"
                           << "一二三四五六七八九十";
  // Each of these takes two UTF-16 units.
  QTest::addRow("outside the basic plane")
      << QString::fromUtf8("😀😀😀😀😀😀") << QString::fromUtf8("😀😀😀😀😀");
}

void DialogsTest::titleHoldsTenUtf16Units() {
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* field = ui.window.hostDialog()->findChild<QLineEdit*>(QStringLiteral("hostTitle"));
  // QTest::keyClicks is made for Latin-1 characters, so the text goes through typeText. In the
  // last row five characters fill all ten units and the sixth is refused whole, leaving no half
  // pair behind.
  typeText(field, typed);
  QCOMPARE(field->text(), kept);
}

// The typed text goes in first and the pasted text after it. "shown" is what the field holds while
// it still has the focus, "saved" the name of the entry afterwards; an empty "saved" means that
// saving must not be possible.
void DialogsTest::titleLosesBlanksAtEitherEndAsTyped_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("saved");
  // Leading blanks never take room from the ten characters.
  QTest::addRow("typed leading blanks") << "  abcdefghij"
                                        << ""
                                        << "abcdefghij"
                                        << "abcdefghij";
  QTest::addRow("pasted with blanks around") << ""
                                             << "  padded  "
                                             << "padded"
                                             << "padded";
  // The blanks have to go before the cut to ten. Cutting first would keep "  abcdefgh" and leave
  // only eight letters.
  QTest::addRow("pasted too long") << ""
                                   << "  abcdefghijkl  "
                                   << "abcdefghij"
                                   << "abcdefghij";
  // The blank before "cd" comes to stand between words and stays, while the one after it is at the
  // end of a paste and goes.
  QTest::addRow("pasted after typed text") << "ab"
                                           << " cd "
                                           << "ab cd"
                                           << "ab cd";
  // A blank between words is typed as a blank at the end first.
  QTest::addRow("typed words") << "my hosts"
                               << ""
                               << "my hosts"
                               << "my hosts";
  // A typed blank at the end stays visible, because another word may follow. It is dropped only on
  // saving.
  QTest::addRow("typed trailing blank") << "vpn "
                                        << ""
                                        << "vpn "
                                        << "vpn";
  // Each blank is a leading one when it is typed, so the field never fills.
  QTest::addRow("blanks only") << "   "
                               << ""
                               << ""
                               << "";
}

void DialogsTest::titleLosesBlanksAtEitherEndAsTyped() {
  QFETCH(QString, typed);
  QFETCH(QString, pasted);
  QFETCH(QString, shown);
  QFETCH(QString, saved);
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"));
  QTest::keyClicks(field, typed);
  if (!pasted.isEmpty()) {
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(field, QKeySequence::Paste);
  }
  QCOMPARE(field->text(), shown);
  // Dropping blanks rewrites the text, which must not leave the cursor in the wrong place: after
  // "ab" and " cd " it stands at 5, the end of "ab cd".
  QCOMPARE(field->cursorPosition(), int(shown.size()));
  QCOMPARE(dialog->saveButton()->isEnabled(), !saved.isEmpty());
  // With nothing to save there is no new entry to wait for.
  if (saved.isEmpty()) return;

  // Leaving the field drops a blank typed last; the entry is saved without it.
  QTest::keyClick(field, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), 2, 5000);
  QCOMPARE(ui.state.treeData().last().name, saved);
}

void DialogsTest::blankTitlesCannotBeSaved() {
  UiHome home({kDev});
  // Collects the write commands, so the test can tell that none was sent and not merely that the
  // list looks the same.
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());

  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "   ");
  QVERIFY(!dialog->saveButton()->isEnabled());
  // Return is a second way to save, so the disabled button alone does not prove that a blank title
  // is held back.
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), Qt::Key_Return);
  QVERIFY(dialog->isOpen());
  // Sends a command of its own and waits for the answer, so a write sent before it has had its
  // turn. Without this, a count of zero could just mean that the write was still on its way. No
  // entry has the id "barrier", so nothing is deleted.
  ui.client.bridge().call_and_wait("delete_data_json_cmd", OrderedJson{{"id", "barrier"}});
  QCOMPARE(writes->size(), std::size_t(0));
}

// Names are compared with their letter case, so "Dev" may stand beside "dev". An entry does not
// clash with itself, so saving it under its own name is allowed.
void DialogsTest::aTakenTitleIsRefused_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("title");
  QTest::addColumn<bool>("refused");
  QTest::addRow("adding an existing name") << "add"
                                           << "dev" << true;
  QTest::addRow("adding with other letter case") << "add"
                                                 << "Dev" << false;
  QTest::addRow("renaming to another entry's name") << "edit"
                                                    << "test" << true;
  QTest::addRow("editing with the same name") << "edit"
                                              << "dev" << false;
}

void DialogsTest::aTakenTitleIsRefused() {
  QFETCH(QString, kind);
  QFETCH(QString, title);
  QFETCH(bool, refused);
  UiHome home({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  if (kind == QLatin1String("add")) {
    ui.state.onOpenHostDialog(kind);
  } else {
    // The edited entry is kDev in both edit rows: "test" then belongs to the other entry, and
    // "dev" is its own name.
    openEdit(ui, kDev);
  }
  auto* dialog = ui.window.hostDialog();
  // When editing, the field opens with the present name, and typing would add to it: "dev" would
  // become "devtest", which is not taken.
  dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->clear();
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), title);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  if (refused) {
    // Compares the whole list of toasts, so a second message would fail too. The dialog is checked
    // only after the refusal has arrived, since before that it might merely not have closed yet.
    QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts(),
                              QStringList{QStringLiteral("标题已存在")}, 2000);
    QVERIFY(dialog->isOpen());
  } else {
    QVERIFY(!dialog->isOpen());
    // After a save the entry with this name is the selected one. There may be no selected entry
    // for a moment, so that is tested before its name.
    QTRY_VERIFY_WITH_TIMEOUT(
        !ui.state.getActiveMenuItem().isEmpty() && ui.state.getActiveMenuItem().name == title,
        5000);
    QVERIFY(ui.window.toasts()->texts().isEmpty());
  }
}

void DialogsTest::editingKeepsIdAndContent() {
  UiHome home({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  openEdit(ui, kTest);
  auto* dialog = ui.window.hostDialog();
  QCOMPARE(dialog->heading()->text(), QStringLiteral("编辑配置"));
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->text(), kTest.name);
  // Selects the old name so that the typed one replaces it.
  dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->selectAll();
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "staging");
  QTest::mouseClick(dialog->findChild<ui::Switch*>(QStringLiteral("hostStatus")), Qt::LeftButton);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

  // The lookup can give null, so the expression falls back to an empty string and keeps waiting
  // instead of crashing.
  QTRY_COMPARE_WITH_TIMEOUT(
      ui.state.findItem(kTest.id) ? ui.state.findItem(kTest.id)->name : QString(),
      QStringLiteral("staging"), 5000);
  const EntryItem* renamed = ui.state.findItem(kTest.id);
  // The dialog has no field for the content, so a save that built the entry from the dialog alone
  // would lose it.
  QCOMPARE(renamed->content, kTest.content);
  QCOMPARE(renamed->status, QStringLiteral("on"));
  // Still two entries: the rename changed the old one and did not add a copy.
  QCOMPARE(ui.state.treeData().size(), 2);
  QCOMPARE(ui.state.menuId(), kTest.id);
  // Turning the switch on in the dialog also has to bring the entry's lines into the hosts file,
  // which is written later than the list changes.
  QTRY_VERIFY_WITH_TIMEOUT(home.hostsText().contains(kTest.content), 5000);
}

void DialogsTest::aLongNameIsShownWholeAndKept() {
  // Made by the command line, an import or an older release: longer than the dialog allows.
  const EntryItem longName{"9a8b7c6d-4444-4d4d-8e8e-000000000003", "office-network-hosts",
                           "10.0.0.3 office.local", "off", false};
  UiHome home({kDev, longName});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  openEdit(ui, longName);
  auto* dialog = ui.window.hostDialog();
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"));
  auto* count = dialog->findChild<QLabel*>(QStringLiteral("hostTitleCount"));
  QVERIFY(field && count);
  QCOMPARE(field->text(), longName.name);
  // The limit holds back typing but does not cut a name that is already there, so the count may go
  // above it: 20 units out of 10.
  QCOMPARE(count->text(), QStringLiteral("20/10"));
  // A key typed into it adds nothing; Return saves the name as it was, with the switch changed.
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClicks(field, "x");
  QCOMPARE(field->text(), longName.name);
  QTest::mouseClick(dialog->findChild<ui::Switch*>(QStringLiteral("hostStatus")), Qt::LeftButton);
  QTest::keyClick(field, Qt::Key_Return);
  // Waits for the status because the name is meant to stay the same and could not show that the
  // save has happened.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.findItem(longName.id)->status, QStringLiteral("on"), 5000);
  QCOMPARE(ui.state.findItem(longName.id)->name, longName.name);
  QTRY_VERIFY_WITH_TIMEOUT(
      readFile(home.dataFile(QStringLiteral("data/data.json"))).contains(longName.name), 5000);

  // Shortened by the user, it follows the limit again.
  openEdit(ui, longName);
  // Replacing the selection takes the text from 20 units to at most six, so typing works again.
  field->selectAll();
  QTest::keyClicks(field, "office");
  QCOMPARE(field->text(), QStringLiteral("office"));
  QCOMPARE(count->text(), QStringLiteral("6/10"));
}

void DialogsTest::theTitleSaysWhenItIsFull() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"));
  auto* count = dialog->findChild<QLabel*>(QStringLiteral("hostTitleCount"));
  QVERIFY(field && count);
  QCOMPARE(count->text(), QStringLiteral("0/10"));
  QVERIFY(!count->property("full").toBool());
  QTest::keyClicks(field, "abcdefghi");
  // Nine of ten is not full yet, so the mark must not come one character early.
  QVERIFY(!count->property("full").toBool());
  // The tenth fills it: the count turns to the warning colour and says why more keys do nothing.
  QTest::keyClicks(field, "jk");
  QCOMPARE(field->text(), QStringLiteral("abcdefghij"));
  QCOMPARE(count->text(), QStringLiteral("10/10"));
  QVERIFY(count->property("full").toBool());
  // The style sheet holds the colour as a hex name, so the check follows the palette in use and
  // not a fixed value.
  QVERIFY(count->styleSheet().contains(ui.window.currentPalette().warning.name()));
  QVERIFY(!count->toolTip().isEmpty());
}

void DialogsTest::editShowsTheSwitchAsItIsNow() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // The entry starts on, and this click on its row turns it off. The dialog opened next must show
  // it off, which fails if it works from an older copy of the entry.
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->toggle(), Qt::LeftButton);
  openEdit(ui, kDev);
  QVERIFY(
      !ui.window.hostDialog()->findChild<ui::Switch*>(QStringLiteral("hostStatus"))->isChecked());
}

void DialogsTest::cancelClosesWithoutSaving() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  openEdit(ui, kDev);
  auto* dialog = ui.window.hostDialog();
  // Changes the title first, so that closing without saving has something to lose.
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "x");
  // Neither Escape nor a click outside closes it.
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), Qt::Key_Escape);
  // The dialog widget reaches beyond its visible panel, so a click near its corner lands outside
  // the panel but still on the widget.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
  QVERIFY(dialog->isOpen());
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  QVERIFY(!dialog->isOpen());
  // Read from the list the interface holds, where a saved change would show up as the kept name
  // with an "x" added.
  QCOMPARE(ui.state.findItem(kDev.id)->name, kDev.name);
  // Opening again starts from the entry, not from what was typed.
  openEdit(ui, kDev);
  // The same dialog object is used again, so text left in its field from last time would show
  // here.
  QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->text(), kDev.name);
}

void DialogsTest::systemHostsTextComesInAsANewEntry() {
  UiHome home({kDev});
  // What the file held before ZUN: another program's lines.
  home.writeHosts("10.1.1.1 vpn.internal\n");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // The bar belongs to the view of the system file and stays hidden while an entry is selected.
  QVERIFY(ui.window.systemBar()->isHidden());

  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);
  QVERIFY(ui.window.systemBar()->isVisible());
  // The file's text is loaded after the click, and the import below takes what is shown, so it has
  // to be there first.
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), QStringLiteral("10.1.1.1 vpn.internal\n"),
                            5000);
  QTest::mouseClick(ui.window.systemBar()->importButton(), Qt::LeftButton);
  auto* dialog = ui.window.hostDialog();
  QVERIFY(dialog->isOpen());
  QCOMPARE(dialog->heading()->text(), QStringLiteral("新增配置"));
  // The imported lines are already in the system file. Starting off keeps the new entry from
  // adding them a second time.
  QVERIFY(!dialog->findChild<ui::Switch*>(QStringLiteral("hostStatus"))->isChecked());
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "vpn");
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), Qt::Key_Return);

  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), 2, 5000);
  const EntryItem imported = ui.state.treeData().last();
  QCOMPARE(imported.name, QStringLiteral("vpn"));
  // The text comes in unchanged, with its line break at the end.
  QCOMPARE(imported.content, QStringLiteral("10.1.1.1 vpn.internal\n"));
  QCOMPARE(imported.status, QStringLiteral("off"));
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.menuId(), imported.id, 5000);
  // Selecting the new entry leaves the system view, and the bar goes with it.
  QVERIFY(ui.window.systemBar()->isHidden());
}

void DialogsTest::aKeptVersionCanBeShownAndBroughtIn() {
  // Starts without entries, so the hosts file can be given its old text before anything of ZUN's
  // is written. Seeding first would leave a different text to be kept as the original.
  UiHome home;
  home.writeHosts("10.9.9.9 before.zun\n");
  // The first write keeps the file as it was.
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);
  // By now the file holds only the seeded entry's lines, so the old text can come only from the
  // kept version.
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kDev.content, 5000);

  QTest::mouseClick(ui.window.systemBar()->historyButton(), Qt::LeftButton);
  QListWidget* list = ui.window.backupList()->list();
  // The list may open before its rows have arrived, so both are waited for.
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.backupList()->isVisible() && list->count() > 0, 5000);
  QListWidgetItem* original = nullptr;
  for (int i = 0; i < list->count(); ++i) {
    // Finds the row by the name stored with it, because its place depends on how many versions
    // there are.
    if (list->item(i)->data(Qt::UserRole).toString() == QStringLiteral("hosts.original")) {
      original = list->item(i);
    }
  }
  // Stops here if the row is missing, before the pointer is used for the click.
  QVERIFY(original);
  // An item view takes mouse events on its viewport, and visualItemRect gives its rectangle in the
  // viewport's coordinates, so the click has to go there and not to the list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(original).center());
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), QStringLiteral("10.9.9.9 before.zun\n"),
                            5000);
  // A kept version is only for looking at; its text gets into an entry through the import button.
  QVERIFY(ui.window.editor()->isReadOnly());
  QCOMPARE(ui.window.systemBar()->caption()->text(), QStringLiteral("hosts.original"));

  QTest::mouseClick(ui.window.systemBar()->importButton(), Qt::LeftButton);
  QTest::keyClicks(ui.window.hostDialog()->findChild<QLineEdit*>(QStringLiteral("hostTitle")),
                   "before");
  QTest::keyClick(ui.window.hostDialog()->findChild<QLineEdit*>(QStringLiteral("hostTitle")),
                  Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), 2, 5000);
  // The import takes the version being shown, not the present hosts file, which holds the text of
  // kDev.
  QCOMPARE(ui.state.treeData().last().content, QStringLiteral("10.9.9.9 before.zun\n"));
  // Another selection leaves the kept version.
  QTRY_VERIFY_WITH_TIMEOUT(ui.state.shownBackup().isEmpty(), 5000);
}

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
