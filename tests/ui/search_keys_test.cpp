// Finding and the keyboard: the filter over the entry list, the editor's find bar, and the
// window's shortcuts, driven by keys as a user types them, against the real command layer.
#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "ui/editor/code_editor.h"
#include "ui/editor/find_bar.h"
#include "ui/list/context_menu.h"
#include "ui/list/entry_filter.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/window/header.h"
#include "ui/window/window_actions.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::AppState;
using ui::EntryItem;

namespace {

// The tests lean on the exact texts of these four entries. This one holds "dev" in its name and
// twice in its content, once in capitals. It is also the entry selected after start, and its
// switch begins on.
const EntryItem kDev{"0d5c8a3e-2222-4a4a-8b8b-000000000001", "dev",
                     "127.0.0.1 dev.local\n127.0.0.1 API.DEV.local\n", "on", true};
// The name has no "dev" in it, but the comment line "# Dev box" does, so a search for "dev" finds
// this entry by content alone.
const EntryItem kTest{"0d5c8a3e-2222-4a4a-8b8b-000000000002", "test",
                      "10.0.0.2 test.local\n# Dev box\n", "off", false};
const EntryItem kAds{"0d5c8a3e-2222-4a4a-8b8b-000000000003", "ads", "0.0.0.0 ads.example", "on",
                     true};
// The content says "stage", never "staging", so the full name matches with a count of zero. The
// "Ü" tests case folding beyond ASCII.
const EntryItem kStaging{"0d5c8a3e-2222-4a4a-8b8b-000000000004", "Staging",
                         "10.1.0.9 stage.example\n# Überprüfung", "off", false};

// The keys go where the focus is, or to the window when nothing has it.
void press(ui::MainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  // The focus is read anew at each call, so after a shortcut has moved it, the next key lands in
  // the newly focused widget.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
  QTest::keyClick(target, key, modifiers);
}

// Fills the home and hands the same object back, so that a member initializer can seed it before
// the interface is built from it.
const UiHome& seeded(const UiHome& home) {
  home.seed({kDev, kTest, kAds, kStaging});
  return home;
}

// A started, active window over the four entries with nothing holding the keys.
struct Started {
  Started() {
    // A failure here can't stop a constructor, so the result is kept in ok, and each test checks
    // that before it does anything else.
    ok = ui.startAndWait();
    ui.window.activateWindow();
    ok = ok && QTest::qWaitForWindowActive(&ui.window);
    // With the focus cleared, press() falls back to the window. Otherwise Enter or Ctrl+F could
    // reach a widget that treats them differently, as the editor does.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  }
  ui::EntryFilter* filter() const { return ui.window.findChild<ui::Sidebar*>()->filter(); }
  // Returns the ids in row order, so comparisons check the order as well as the set. isHidden()
  // asks about the row's own state and doesn't depend on its parents being on screen.
  QStringList shownIds() const {
    QStringList ids;
    for (ui::SidebarRow* row : ui.window.findChild<ui::Sidebar*>()->entryRows()) {
      if (!row->isHidden()) ids.append(row->id());
    }
    return ids;
  }
  // Replaces the filter text key by key and waits up to five seconds for the counting to end. It
  // returns false on timeout. Counts and shown rows should be read only after it has returned
  // true. The keys go straight to the field, wherever the focus is.
  bool typeFilter(const QString& text) {
    filter()->field()->clear();
    QTest::keyClicks(filter()->field(), text);
    return QTest::qWaitFor([this] { return !filter()->isCounting(); }, 5000);
  }
  UiHome home;
  // Must stay declared after home: members are built in declaration order, and this initializer
  // seeds home and then reads it. Destruction runs the other way, so the interface goes before its
  // home.
  Interface ui{seeded(home)};
  bool ok = false;
};

}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot once per row of its
// "_data" partner. Tests that need a window build their own, so no test relies on what an earlier
// one left behind.
class SearchKeysTest : public QObject {
  Q_OBJECT
 private slots:
  void filterNarrowsRowsByNameAndContent_data();
  void filterNarrowsRowsByNameAndContent();
  void escapeClearsTheFilterAndShowsEveryRow();
  void filterCountsFollowTheEditorsText();
  void selectionStaysSaneUnderTheFilter();
  void editorFindMovesTheSelectionAndWraps();
  void editorFindSaysWhenNothingMatches();
  void foldedSearchFindsTheNearestMatch_data();
  void foldedSearchFindsTheNearestMatch();
  void shortcutsDoTheirActions_data();
  void shortcutsDoTheirActions();
  void switchShortcutsSaveLikeTheSwitch();
  void noShortcutFiresUnderAnOverlay_data();
  void noShortcutFiresUnderAnOverlay();
  void editorKeepsTheKeysItNeeds_data();
  void editorKeepsTheKeysItNeeds();
  void tipsNameTheShortcuts();
};

void SearchKeysTest::filterNarrowsRowsByNameAndContent_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QList<int>>("counts");  // matches in content, one per shown entry
  // The content counts are 2 for the first entry ("dev" and "DEV") and 1 for the second ("Dev").
  // The first entry's name matches too but adds nothing to its count.
  QTest::addRow("name and content") << "dev" << QStringList{kDev.id, kTest.id} << QList<int>{2, 1};
  QTest::addRow("other case") << "DEV" << QStringList{kDev.id, kTest.id} << QList<int>{2, 1};
  QTest::addRow("content only") << ".LOCAL" << QStringList{kDev.id, kTest.id} << QList<int>{2, 1};
  QTest::addRow("name and content") << "stag" << QStringList{kStaging.id} << QList<int>{1};
  // A match in the name alone is enough to show the row, even though its content count is 0.
  QTest::addRow("name, not in content") << "staging" << QStringList{kStaging.id} << QList<int>{0};
  QTest::addRow("one of each") << "ads" << QStringList{kAds.id} << QList<int>{1};
  QTest::addRow("overlapping matches count once")
      << "0.0" << QStringList{kDev.id, kTest.id, kAds.id} << QList<int>{2, 1, 2};
  QTest::addRow("beyond ASCII, other case") << "ÜBER" << QStringList{kStaging.id} << QList<int>{1};
  QTest::addRow("nothing") << "zzz" << QStringList{} << QList<int>{};
}

void SearchKeysTest::filterNarrowsRowsByNameAndContent() {
  QFETCH(QString, text);
  QFETCH(QStringList, shown);
  QFETCH(QList<int>, counts);
  Started s;
  QVERIFY(s.ok);
  // Nothing has the focus yet, so Ctrl+F opens the list's filter. With the focus in the editor the
  // same keys open the find bar instead.
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(s.filter()->isVisible());
  QCOMPARE(QApplication::focusWidget(), s.filter()->field());
  QVERIFY(s.typeFilter(text));

  QCOMPARE(s.shownIds(), shown);
  // The system hosts row stays.
  QVERIFY(!s.ui.window.findChild<ui::Sidebar*>()->systemRow()->isHidden());
  // shown and counts run in parallel, so each data row needs as many counts as ids. The empty row
  // skips this loop and rests on the comparison of ids above.
  for (qsizetype i = 0; i < shown.size(); ++i) {
    ui::SidebarRow* row = s.ui.window.findChild<ui::Sidebar*>()->rowFor(shown[i]);
    QCOMPARE(s.filter()->matches(shown[i]), counts[i]);
    // A row shown for its name only carries no note at all, rather than a note saying zero.
    const QString note = counts[i] == 0   ? QString()
                         : counts[i] == 1 ? QStringLiteral("1 处匹配")
                                          : QStringLiteral("%1 处匹配").arg(counts[i]);
    QCOMPARE(row->note(), note);
  }
}

void SearchKeysTest::escapeClearsTheFilterAndShowsEveryRow() {
  Started s;
  QVERIFY(s.ok);
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(s.typeFilter(QStringLiteral("dev")));
  QCOMPARE(s.shownIds().size(), 2);

  // The filter field still has the focus from Ctrl+F, so this Escape is handled from there.
  press(s.ui.window, Qt::Key_Escape);
  QVERIFY(!s.filter()->isVisible());
  QVERIFY(s.filter()->field()->text().isEmpty());
  QCOMPARE(s.shownIds(), (QStringList{kDev.id, kTest.id, kAds.id, kStaging.id}));
  for (ui::SidebarRow* row : s.ui.window.findChild<ui::Sidebar*>()->entryRows())
    QVERIFY(row->note().isEmpty());
  // Opened again, it starts empty.
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(s.filter()->field()->text().isEmpty());
  QCOMPARE(s.shownIds().size(), 4);
}

// Text typed into the editor is counted without being saved first, and a list read anew keeps
// the filter.
void SearchKeysTest::filterCountsFollowTheEditorsText() {
  Started s;
  QVERIFY(s.ok);
  ui::CodeEditor* editor = s.ui.window.editor();
  QCOMPARE(s.ui.state.menuId(), kDev.id);
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(s.typeFilter(QStringLiteral("box")));
  // The selected first entry has no "box" in its text, so at this point it is hidden while the
  // editor still shows it.
  QCOMPARE(s.shownIds(), QStringList{kTest.id});

  editor->setFocus();
  editor->setCursorPosition(0, 0);
  // Gives the hidden entry two matches that differ in letter case, so the count must become 2 and
  // the row must come back into the list.
  QTest::keyClicks(editor, QStringLiteral("# BOX and box"));
  QTest::keyClick(editor, Qt::Key_Return);
  // The new count comes some time after the keys, so it is polled instead of compared at once.
  QTRY_COMPARE_WITH_TIMEOUT(s.filter()->matches(kDev.id), 2, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(s.shownIds(), (QStringList{kDev.id, kTest.id}), 5000);
  QCOMPARE(s.ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->note(),
           QStringLiteral("2 处匹配"));
  // The other row's count must survive the recount unchanged.
  QCOMPARE(s.ui.window.findChild<ui::Sidebar*>()->rowFor(kTest.id)->note(),
           QStringLiteral("1 处匹配"));
}

void SearchKeysTest::selectionStaysSaneUnderTheFilter() {
  Started s;
  QVERIFY(s.ok);
  QCOMPARE(s.ui.state.menuId(), kDev.id);
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(s.typeFilter(QStringLiteral("example")));
  QCOMPARE(s.shownIds(), (QStringList{kAds.id, kStaging.id}));
  // The selected entry is only hidden: it stays selected and in the editor.
  QCOMPARE(s.ui.state.menuId(), kDev.id);
  // Filtering must not swap the text being edited, or hiding a row would pull the text away from
  // under the user.
  QCOMPARE(s.ui.window.editor()->text(), kDev.content);

  // Moving goes to the nearest shown row, past the hidden ones.
  press(s.ui.window, Qt::Key_Down, Qt::ControlModifier);
  // The second entry lies between the first and the third but is hidden, so one step down goes
  // from the first straight to the third.
  QCOMPARE(s.ui.state.menuId(), kAds.id);
  press(s.ui.window, Qt::Key_Up, Qt::ControlModifier);
  // Both entries above are hidden, so the next shown row is the system hosts row, which the filter
  // leaves in place.
  QCOMPARE(s.ui.state.menuId(), AppState::ROOT_ID);
  press(s.ui.window, Qt::Key_Up, Qt::ControlModifier);
  // The system row is the top of the list: moving up from it stays there and doesn't wrap.
  QCOMPARE(s.ui.state.menuId(), AppState::ROOT_ID);

  // Enter in the field selects the first entry found.
  s.filter()->field()->setFocus();
  // typeFilter() doesn't need the focus, but the Return that follows does. It goes through
  // press(), so the field has to be focused beforehand.
  QVERIFY(s.typeFilter(QStringLiteral("stage")));
  press(s.ui.window, Qt::Key_Return);
  QCOMPARE(s.ui.state.menuId(), kStaging.id);
  // Enter outside the field opens the edit dialog. Here it must only select, so the key may not
  // reach that shortcut as well.
  QVERIFY(!s.ui.window.hostDialog()->isVisible());
  // The entry's text may arrive in the editor after the selection has changed, hence the wait.
  QTRY_COMPARE_WITH_TIMEOUT(s.ui.window.editor()->text(), kStaging.content, 5000);

  // The editor shows the first match in the entry's text, whatever its letter case.
  QVERIFY(s.typeFilter(QStringLiteral("BOX")));
  press(s.ui.window, Qt::Key_Return);
  QCOMPARE(s.ui.state.menuId(), kTest.id);
  int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
  s.ui.window.editor()->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
  QCOMPARE((QList<int>{fromLine, toLine}), (QList<int>{1, 1}));
  QCOMPARE(s.ui.window.editor()->selectedText(), QStringLiteral("box"));
}

void SearchKeysTest::editorFindMovesTheSelectionAndWraps() {
  Started s;
  QVERIFY(s.ok);
  ui::CodeEditor* editor = s.ui.window.editor();
  editor->setFocus();
  editor->setCursorPosition(0, 0);
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  ui::FindBar* bar = s.ui.window.findBar();
  QVERIFY(bar->isVisible());
  QVERIFY(!s.filter()->isVisible());
  QCOMPARE(QApplication::focusWidget(), bar->field());

  // "127.0.0.1 dev.local\n127.0.0.1 API.DEV.local\n": "dev" at line 0 col 10, line 1 col 14.
  auto selection = [editor] {
    int lineFrom, indexFrom, lineTo, indexTo;
    editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    return QList<int>{lineFrom, indexFrom, lineTo, indexTo};
  };
  // The search runs while typing: the first match after the caret at 0,0 is selected without
  // Enter.
  QTest::keyClicks(bar->field(), QStringLiteral("dev"));
  QCOMPARE(selection(), (QList<int>{0, 10, 0, 13}));
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QList<int> selected;
  };
  // Each step starts from the selection the one before it left, so the order matters. With just
  // two matches, every second move in one direction has to wrap.
  const std::vector<Step> steps{
      {Qt::Key_Return, {}, {1, 14, 1, 17}},                 // next
      {Qt::Key_Return, {}, {0, 10, 0, 13}},                 // wraps to the top
      {Qt::Key_Return, Qt::ShiftModifier, {1, 14, 1, 17}},  // previous wraps to the bottom
      {Qt::Key_Return, Qt::ShiftModifier, {0, 10, 0, 13}},  // previous
      {Qt::Key_F3, {}, {1, 14, 1, 17}},                     // F3 as next
      {Qt::Key_F3, Qt::ShiftModifier, {0, 10, 0, 13}},      // Shift+F3 as previous
  };
  for (const Step& step : steps) {
    press(s.ui.window, step.key, step.modifiers);
    QCOMPARE(selection(), step.selected);
    // Wrapping round the end counts as a match and must not raise the no-match state.
    QVERIFY(!bar->noMatch());
  }
  QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
  // The last step left the first match selected, so the button moves to the second, "DEV". That is
  // the text the reopened bar offers further down.
  QCOMPARE(selection(), (QList<int>{1, 14, 1, 17}));
  // Finding changes nothing in the text and saves nothing.
  QCOMPARE(editor->text(), kDev.content);

  press(s.ui.window, Qt::Key_Escape);
  QVERIFY(!bar->isVisible());
  // Closing the bar gives the keys back to the editor, which the next Ctrl+F needs in order to
  // open the bar again and not the filter.
  QCOMPARE(QApplication::focusWidget(), editor);
  // Opened again it offers the selected text.
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(bar->field()->text(), QStringLiteral("DEV"));
}

void SearchKeysTest::editorFindSaysWhenNothingMatches() {
  Started s;
  QVERIFY(s.ok);
  ui::CodeEditor* editor = s.ui.window.editor();
  editor->setFocus();
  editor->setCursorPosition(1, 2);
  press(s.ui.window, Qt::Key_F, Qt::ControlModifier);
  ui::FindBar* bar = s.ui.window.findBar();
  QTest::keyClicks(bar->field(), QStringLiteral("devx"));
  QVERIFY(bar->noMatch());
  QVERIFY(bar->statusLabel()->isVisible());
  QCOMPARE(bar->statusLabel()->text(), QStringLiteral("无匹配"));
  // The selection stays on the last match ("DEV", the first after the caret, line 1).
  int line = -1, index = -1;
  editor->getCursorPosition(&line, &index);
  QCOMPARE(editor->selectedText(), QStringLiteral("DEV"));
  QCOMPARE(line, 1);
  // Turns "devx" back into "dev", which matches again where the selection already is. The message
  // must vanish without the selection moving on.
  QTest::keyClick(bar->field(), Qt::Key_Backspace);
  QVERIFY(!bar->noMatch());
  QVERIFY(!bar->statusLabel()->isVisible());
  QCOMPARE(editor->selectedText(), QStringLiteral("DEV"));
  // Enter on a text found nowhere keeps saying so.
  QTest::keyClicks(bar->field(), QStringLiteral("zz"));
  QTest::keyClick(bar->field(), Qt::Key_Return);
  QVERIFY(bar->noMatch());
  QCOMPARE(editor->selectedText(), QStringLiteral("DEV"));
}

// from and to are byte offsets, and to below from means searching backwards. A match must lie
// wholly between the two. The last row's literal is cut into pieces because a hex escape takes in
// all hex digits after it: joined up, "\x80" would swallow the "de" of "dev".
void SearchKeysTest::foldedSearchFindsTheNearestMatch_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("needle");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<int>("found");
  // Each line is 20 bytes long, 40 in all. "ads" begins at 8 and 28, and "example" at 12 and 32.
  const QByteArray hosts = "0.0.0.0 Ads.example\n0.0.0.0 ads.EXAMPLE\n";
  QTest::addRow("first, other case") << hosts << QByteArray("ads.example") << 0 << 40 << 8;
  QTest::addRow("from past the first") << hosts << QByteArray("ads.example") << 9 << 40 << 28;
  // The match at 28 is 11 bytes long and ends at 39, past the limit of 38.
  QTest::addRow("must end before to") << hosts << QByteArray("ads.example") << 9 << 38 << -1;
  // Starting at 13 skips the match at 12. The one at 32 ends at 40, exactly at the limit, and
  // still counts.
  QTest::addRow("at the very end") << hosts << QByteArray("example\n") << 13 << 40 << 32;
  QTest::addRow("backwards: the last") << hosts << QByteArray("ads") << 40 << 0 << 28;
  // The match at 28 would end at 31, beyond the start at 30, so the one at 8 is the nearest.
  QTest::addRow("backwards: before from") << hosts << QByteArray("ads") << 30 << 0 << 8;
  // 28 lies above the start and 8 lies below the lower bound of 9, so neither counts.
  QTest::addRow("backwards: not below to") << hosts << QByteArray("ads") << 27 << 9 << -1;
  QTest::addRow("backwards: at the start") << hosts << QByteArray("0.0") << 3 << 0 << 0;
  QTest::addRow("one byte") << hosts << QByteArray("x") << 0 << 40 << 13;
  // After "aa" the third byte is "a" and not "b". The search may move on by just one byte there,
  // or it would miss the match at 1.
  QTest::addRow("repeats in the needle")
      << QByteArray("aaab aab") << QByteArray("aab") << 0 << 8 << 1;
  QTest::addRow("longer than the text") << QByteArray("ab") << QByteArray("abc") << 0 << 2 << -1;
  // UTF-8 bytes never equal an ASCII letter, whatever their case.
  QTest::addRow("beside UTF-8") << QByteArray(
                                       "\xe5\xbc\x80"
                                       "dev \xc3\x84"
                                       "DEV")
                                << QByteArray("dev") << 4 << 12 << 9;
}

void SearchKeysTest::foldedSearchFindsTheNearestMatch() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, needle);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(int, found);
  // The result is the offset of the match's first byte from the start of the text, not from from,
  // or -1 when there is none.
  QCOMPARE(ui::findFolded(text.constData(), from, to, needle), long(found));
}

void SearchKeysTest::shortcutsDoTheirActions_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("effect");
  QTest::addRow("Ctrl+N adds") << int(Qt::Key_N) << int(Qt::ControlModifier) << "add dialog";
  QTest::addRow("F2 edits") << int(Qt::Key_F2) << 0 << "edit dialog";
  QTest::addRow("Enter edits") << int(Qt::Key_Return) << 0 << "edit dialog";
  QTest::addRow("keypad Enter edits")
      << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "edit dialog";
  QTest::addRow("Delete asks to delete") << int(Qt::Key_Delete) << 0 << "delete confirmation";
  QTest::addRow("Ctrl+, opens the settings")
      << int(Qt::Key_Comma) << int(Qt::ControlModifier) << "settings";
  QTest::addRow("Ctrl+Down selects the next")
      << int(Qt::Key_Down) << int(Qt::ControlModifier) << "next";
  QTest::addRow("Ctrl+Up selects the previous")
      << int(Qt::Key_Up) << int(Qt::ControlModifier) << "previous";
  QTest::addRow("Ctrl+F opens the filter")
      << int(Qt::Key_F) << int(Qt::ControlModifier) << "filter";
}

// Every row checks all the effects, not just its own: a key that opens the settings must also open
// no dialog, ask for no deletion and leave the selection alone.
void SearchKeysTest::shortcutsDoTheirActions() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, effect);
  Started s;
  QVERIFY(s.ok);
  // The second entry is selected, so both neighbours exist.
  s.ui.state.onChangeMenuId(kTest.id);
  // The spies are attached after the selection is set up, so they record only what the key causes.
  QSignalSpy dialogs(&s.ui.state, &AppState::hostDialogRequested);
  QSignalSpy deletions(&s.ui.state, &AppState::deleteConfirmationRequested);

  press(s.ui.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

  const bool dialog = effect.endsWith(QLatin1String("dialog"));
  QCOMPARE(dialogs.size(), dialog ? 1 : 0);
  if (dialog) {
    // The first argument of the first signal carries the options. For an edit they must name the
    // selected entry, while an add has no entry to compare.
    const auto options = dialogs.at(0).at(0).value<ui::HostDialogOptions>();
    QCOMPARE(options.type, effect == QLatin1String("add dialog") ? QStringLiteral("add")
                                                                 : QStringLiteral("edit"));
    if (options.type == QLatin1String("edit")) QCOMPARE(options.row.id, kTest.id);
    QVERIFY(s.ui.window.hostDialog()->isVisible());
  }
  QCOMPARE(deletions.size(), effect == QLatin1String("delete confirmation") ? 1 : 0);
  if (!deletions.isEmpty()) {
    QCOMPARE(deletions.at(0).at(0).value<EntryItem>().id, kTest.id);
    QVERIFY(s.ui.window.confirmDeleteBox()->isVisible());
  }
  QCOMPARE(s.ui.window.setting()->isVisible(), effect == QLatin1String("settings"));
  QCOMPARE(s.filter()->isVisible(), effect == QLatin1String("filter"));
  const QString selected = effect == QLatin1String("next")       ? kAds.id
                           : effect == QLatin1String("previous") ? kDev.id
                                                                 : kTest.id;
  QCOMPARE(s.ui.state.menuId(), selected);
}

// Ctrl+n flips the n-th entry's switch and saves it exactly as a click on the switch does.
void SearchKeysTest::switchShortcutsSaveLikeTheSwitch() {
  UiHome home({kDev, kTest, kAds});
  // The recorder is shared: the wrapped command layer adds each "write_data_json" call to it, and
  // the test reads them here.
  auto saves = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", saves));
  QVERIFY(ui.startAndWait());
  ui.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&ui.window));

  // The number counts entries only, without the system hosts row: 2 is the second entry, which
  // starts off and is switched on.
  press(ui.window, Qt::Key_2, Qt::ControlModifier);
  QTRY_COMPARE_WITH_TIMEOUT(saves->size(), std::size_t(1), 5000);
  QVERIFY(ui.window.findChild<ui::Sidebar*>()->rowFor(kTest.id)->toggle()->isChecked());
  const OrderedJson saved = saves->snapshot().at(0)["data"];
  QCOMPARE(QString::fromStdString(saved["id"].get<std::string>()), kTest.id);
  QCOMPARE(QString::fromStdString(saved["status"].get<std::string>()), QStringLiteral("on"));
  // The hosts text is checked apart from the save, since it may change later than the recorded
  // call.
  QTRY_VERIFY_WITH_TIMEOUT(home.hostsText().contains(QStringLiteral("test.local")), 5000);

  press(ui.window, Qt::Key_1, Qt::ControlModifier);
  QTRY_COMPARE_WITH_TIMEOUT(saves->size(), std::size_t(2), 5000);
  QVERIFY(!ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->toggle()->isChecked());
  // The comparison is case-sensitive. The second entry's "# Dev box" stays in the text but doesn't
  // contain "dev.local".
  QTRY_VERIFY_WITH_TIMEOUT(!home.hostsText().contains(QStringLiteral("dev.local")), 5000);

  // No fourth entry: nothing happens.
  press(ui.window, Qt::Key_4, Qt::ControlModifier);
  // Lets pending events run, so a save queued by the key would have a chance to show up before the
  // count is compared.
  QTest::qWait(0);
  QCOMPARE(saves->size(), std::size_t(2));
  // The selection never moved.
  QCOMPARE(ui.state.menuId(), kDev.id);
}

void SearchKeysTest::noShortcutFiresUnderAnOverlay_data() {
  QTest::addColumn<QString>("overlay");
  QTest::addRow("entry dialog") << "entry dialog";
  QTest::addRow("delete confirmation") << "delete confirmation";
  QTest::addRow("settings drawer") << "settings drawer";
}

void SearchKeysTest::noShortcutFiresUnderAnOverlay() {
  QFETCH(QString, overlay);
  Started s;
  QVERIFY(s.ok);
  if (overlay == QLatin1String("entry dialog")) {
    s.ui.state.onOpenHostDialog(QStringLiteral("add"));
  } else if (overlay == QLatin1String("delete confirmation")) {
    // Emits the signal directly to open the confirmation, without going through a key or a menu.
    emit s.ui.state.deleteConfirmationRequested(kAds);
  } else {
    s.ui.state.onOpenSetting();
  }
  QVERIFY(s.ui.window.overlayOpen());
  // Attached only once the overlay is open. Earlier, the request that opened it would be counted
  // as one a shortcut had made.
  QSignalSpy dialogs(&s.ui.state, &AppState::hostDialogRequested);
  QSignalSpy deletions(&s.ui.state, &AppState::deleteConfirmationRequested);
  QSignalSpy settings(&s.ui.state, &AppState::settingRequested);
  for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_N, Qt::ControlModifier},
           {Qt::Key_F2, {}},
           {Qt::Key_Comma, Qt::ControlModifier},
           {Qt::Key_1, Qt::ControlModifier},
           {Qt::Key_2, Qt::ControlModifier},
           {Qt::Key_Down, Qt::ControlModifier},
           {Qt::Key_Up, Qt::ControlModifier},
           {Qt::Key_F, Qt::ControlModifier},
       }) {
    // Sent to the window itself and not through press(), so a focused field inside the overlay
    // can't take the key first and hide a shortcut that still fires.
    QTest::keyClick(&s.ui.window, key, modifiers);
  }
  QCOMPARE(dialogs.size(), 0);
  QCOMPARE(deletions.size(), 0);
  QCOMPARE(settings.size(), 0);
  QCOMPARE(s.ui.state.menuId(), kDev.id);
  QVERIFY(!s.filter()->isVisible());
  QVERIFY(!s.ui.window.findBar()->isVisible());
  // Ctrl+1 and Ctrl+2 would flip these two switches, so they must still stand as seeded: the first
  // on, the second off.
  QVERIFY(s.ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->toggle()->isChecked());
  QVERIFY(!s.ui.window.findChild<ui::Sidebar*>()->rowFor(kTest.id)->toggle()->isChecked());
}

void SearchKeysTest::editorKeepsTheKeysItNeeds_data() {
  QTest::addColumn<bool>("systemHosts");  // the read-only text
  QTest::addRow("an entry's text") << false;
  QTest::addRow("the system hosts text") << true;
}

// Enter, Delete and Ctrl+Up/Down belong to the editor while it has the keys, read-only or not.
void SearchKeysTest::editorKeepsTheKeysItNeeds() {
  QFETCH(bool, systemHosts);
  Started s;
  QVERIFY(s.ok);
  if (systemHosts) {
    s.ui.state.onChangeMenuId(AppState::ROOT_ID);
    // The read-only state shows that the editor has switched to the system text. Going on earlier
    // would test the entry's text instead.
    QTRY_VERIFY_WITH_TIMEOUT(s.ui.window.editor()->isReadOnly(), 5000);
  }
  ui::CodeEditor* editor = s.ui.window.editor();
  QTRY_VERIFY_WITH_TIMEOUT(!editor->isLoading(), 5000);
  // Taken only after loading has ended, because the edited text is compared with it below.
  const QString before = editor->text();
  const QString selected = s.ui.state.menuId();
  QSignalSpy dialogs(&s.ui.state, &AppState::hostDialogRequested);
  QSignalSpy deletions(&s.ui.state, &AppState::deleteConfirmationRequested);
  editor->setFocus();
  editor->setCursorPosition(0, 0);

  press(s.ui.window, Qt::Key_Delete);
  press(s.ui.window, Qt::Key_Return);
  press(s.ui.window, Qt::Key_Down, Qt::ControlModifier);
  press(s.ui.window, Qt::Key_Up, Qt::ControlModifier);

  QCOMPARE(dialogs.size(), 0);
  QCOMPARE(deletions.size(), 0);
  QCOMPARE(s.ui.state.menuId(), selected);
  QCOMPARE(QApplication::focusWidget(), editor);
  if (systemHosts) {
    QCOMPARE(editor->text(), before);
  } else {
    // The first character went, and a line break came in its place.
    QCOMPARE(editor->text(), QStringLiteral("\n") + before.mid(1));
  }
  // F2 is no key of the editor's: it edits the entry from there too.
  press(s.ui.window, Qt::Key_F2);
  // The system hosts text is no entry and can't be edited in the dialog, so F2 does nothing there.
  QCOMPARE(dialogs.size(), systemHosts ? 0 : 1);
}

void SearchKeysTest::tipsNameTheShortcuts() {
  Started s;
  QVERIFY(s.ok);
  QCOMPARE(s.ui.window.findChild<ui::Header*>()->findChild<ui::ToolIcon*>("addIcon")->tip(),
           QStringLiteral("新增配置 (Ctrl+N)"));
  QCOMPARE(s.ui.window.findChild<ui::Header*>()->findChild<ui::ToolIcon*>("settingsIcon")->tip(),
           QStringLiteral("系统设置 (Ctrl+,)"));
  // The event needs the same point twice, in the row's own coordinates and in those of the screen.
  // It is sent synchronously, so the menu's items can be read right after it.
  const QPoint at = s.ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                          s.ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id)->mapToGlobal(at));
  QApplication::sendEvent(s.ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id), &event);
  QCOMPARE(s.ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("editItem")->toolTip(),
           QStringLiteral("编辑 (F2)"));
  QCOMPARE(s.ui.window.contextMenu()->findChild<ui::ContextMenuItem*>("deleteItem")->toolTip(),
           QStringLiteral("删除 (Del)"));
}

// Supplies main() with a QApplication. The include that follows is needed because the Q_OBJECT
// class is declared in a .cpp file, so its generated code has to be compiled in here.
QTEST_MAIN(SearchKeysTest)
#include "search_keys_test.moc"
