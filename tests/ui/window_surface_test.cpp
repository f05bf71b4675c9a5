// What the window shows and lets a user reach: the switch's look after a click, the header with a
// long name, the editor with nothing selected, the close button under the overlays, the corners of
// a maximised window, the kept-versions list and the settings' drop-down lists.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include "ui/editor/code_editor.h"
#include "ui/editor/system_bar.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/handler_host_dialog.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/widgets/loading_screen.h"
#include "ui/widgets/toast.h"
#include "ui/window/header.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::AppState;
using ui::EntryItem;

namespace {

// The switch checks expect this as the track colour and the dialog check as the ring of the chosen
// radio button, so it has to match the "#667eea" these tests pass to their homes as the theme
// colour.
const QColor kAccent("#667eea");
const QColor kWhite("#ffffff");

// Compares channel by channel and ignores alpha, so a transparent pixel can still count as near.
// With the default slack, a red of 108 matches the accent's 102, while 109 does not.
bool near(const QColor& a, const QColor& b, int slack = 6) {
  return qAbs(a.red() - b.red()) <= slack && qAbs(a.green() - b.green()) <= slack &&
         qAbs(a.blue() - b.blue()) <= slack;
}

// The alpha is part of the text, so a failure message tells a transparent pixel from an opaque one
// of the same colour.
QString describe(const QColor& color) {
  return color.name(QColor::HexArgb);
}

// The switch as drawn: the colour left of centre and right of centre, where the knob sits when
// off and when on.
struct SwitchLook {
  QColor left;
  QColor right;
};

// Samples two points on the middle row. The grabbed image is in device pixels, so the x positions
// are scaled by its ratio: at ratio 2 they become 20 and 60. The height is already in device
// pixels and needs no scaling.
SwitchLook look(ui::Switch* toggle) {
  const QImage image = toggle->grab().toImage();
  const int y = image.height() / 2;
  const qreal ratio = image.devicePixelRatio();
  return {image.pixelColor(int(10 * ratio), y), image.pixelColor(int(30 * ratio), y)};
}

// On means the track shows on the left and the white knob sits on the right. Both points must
// match, so a knob halfway across counts as neither on nor off.
bool showsOn(ui::Switch* toggle) {
  const SwitchLook seen = look(toggle);
  return near(seen.left, kAccent) && near(seen.right, kWhite);
}

// The track of a switch that is off depends on the theme, so the caller passes its colour in. The
// knob is white in both themes.
bool showsOff(ui::Switch* toggle, const QColor& border) {
  const SwitchLook seen = look(toggle);
  return near(seen.left, kWhite) && near(seen.right, border);
}

// Kept versions of the hosts file, as earlier writes would have left them.
void keepVersions(const UiHome& home, int count) {
  // The folder lies inside the test's own home, and it must be filled before the window asks for
  // the list.
  const QString folder = home.dataFile(QStringLiteral("backup/history"));
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) {
    // The day comes from i + 1 and the seconds from i, both padded to two digits: i = 0 gives day
    // 01 and second 00, i = 13 gives day 14 and second 13. The names are therefore distinct and
    // sort in order of age. Above 31 the day would no longer be a real one.
    QFile file(folder + QStringLiteral("/hosts-202601%1T1000%2Z")
                            .arg(i + 1, 2, 10, QLatin1Char('0'))
                            .arg(i, 2, 10, QLatin1Char('0')));
    // The sizes differ too: 14 versions run from 100 to 1400 bytes.
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(100 * (i + 1), 'x'));
  }
}

}  // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. The slots keep no members, so no case depends on what another one left behind or on the
// order they run in.
class WindowSurfaceTest : public QObject {
  Q_OBJECT
 private slots:
  void switchShowsItsNewStateAtTheClick_data();
  void switchShowsItsNewStateAtTheClick();
  void aLongNameIsCutAndTheWindowKeepsItsSize();
  void withNothingSelectedTheEditorTakesNoInput();
  void theCloseButtonDimsAndStaysReachableUnderEveryOverlay_data();
  void theCloseButtonDimsAndStaysReachableUnderEveryOverlay();
  void theHoverTintFollowsThePointerAcrossAnOverlay();
  void theHoverTintLeavesARowScrolledAwayFromThePointer();
  void toastsStackDownUnderTheHeaderAndTheBar_data();
  void toastsStackDownUnderTheHeaderAndTheBar();
  void theDarkEntryDialogShowsTheTypeAndADisabledSave();
  void theLoadingScreenHasNoSeam_data();
  void theLoadingScreenHasNoSeam();
  void theLoadingScreenFadesAsOneLayer_data();
  void theLoadingScreenFadesAsOneLayer();
  void aMaximisedWindowHasSquareCorners();
  void keptVersionsListFitsItsLinesInsideTheWindow();
  void dropDownListsWearThePalette_data();
  void dropDownListsWearThePalette();
};

void WindowSurfaceTest::switchShowsItsNewStateAtTheClick_data() {
  QTest::addColumn<bool>("saveFails");
  QTest::addColumn<bool>("dark");
  QTest::addRow("saved, light") << false << false;
  QTest::addRow("saved, dark") << false << true;
  QTest::addRow("refused, light") << true << false;
}

void WindowSurfaceTest::switchShowsItsNewStateAtTheClick() {
  QFETCH(bool, saveFails);
  QFETCH(bool, dark);
  UiHome home({kDev, kTest}, {"zh-CN", dark ? "dark" : "light", "#667eea"});
  // Only the save is replaced in the refused case; the other commands stay the default ones, so
  // the window starts up as usual and fails just at the click.
  auto commands = saveFails ? commandsWith("write_data_json",
                                           [](const Context&, const CallArgs&) -> Outcome {
                                             return std::unexpected(std::string("disk full"));
                                           })
                            : default_commands();
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  // The colour of the track when off, which the theme decides.
  const QColor border = dark ? QColor("#4c4d4f") : QColor("#dcdfe6");
  ui::Switch* toggle = ui.window.findChild<ui::Sidebar*>()->rowFor(kTest.id)->toggle();
  // The entry has to start off, or the click below would switch it the other way.
  QVERIFY2(showsOff(toggle, border), qPrintable(describe(look(toggle).left)));

  QTest::mouseClick(toggle, Qt::LeftButton);
  // The look is polled, so a knob still on its way passes once it has arrived. The wait does not
  // depend on the save's answer, which is checked next.
  QTRY_VERIFY2_WITH_TIMEOUT(showsOn(toggle), qPrintable(describe(look(toggle).left)), 2000);
  // Both branches wait for the save to finish: the refusal through its toast, the success through
  // the entry's text in the hosts file. Only then do the checks below say something about the
  // state after the answer.
  if (saveFails) {
    QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts(), QStringList{QStringLiteral("disk full")},
                              5000);
  } else {
    QTRY_VERIFY_WITH_TIMEOUT(home.hostsText().contains(kTest.content), 5000);
  }
  // Whatever the save answered, the switch stays as the user left it.
  QVERIFY(ui.state.findItem(kTest.id)->_status);
  // The row is looked up again instead of using the earlier pointer, so the check looks at the
  // switch the sidebar shows now, even if the save rebuilt its rows.
  QVERIFY(showsOn(ui.window.findChild<ui::Sidebar*>()->rowFor(kTest.id)->toggle()));

  // And back off at the next click.
  toggle = ui.window.findChild<ui::Sidebar*>()->rowFor(kTest.id)->toggle();
  QTest::mouseClick(toggle, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(showsOff(toggle, border), 2000);
}

void WindowSurfaceTest::aLongNameIsCutAndTheWindowKeepsItsSize() {
  UiHome home;
  EntryItem longName = kTest;
  // 150 characters are far more than the header of an 800 px window can show, so the title has to
  // be cut.
  longName.name = QString(150, QLatin1Char('n'));
  home.seed({kDev, longName});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  const QSize size = ui.window.size();
  QCOMPARE(size, QSize(800, 600));

  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(longName.id), Qt::LeftButton);
  QCOMPARE(ui.state.menuId(), longName.id);
  auto* header = ui.window.findChild<ui::Header*>();
  // The label keeps the full name as its text and cuts only what it draws, which shownText()
  // returns. Both are checked, since a cut stored as the text would lose the name.
  QCOMPARE(header->titleLabel()->text(), longName.name);
  QApplication::processEvents();
  QCOMPARE(ui.window.size(), size);
  // A label that asks for its full width would raise the window's minimum width, even where the
  // current size has not changed yet.
  QVERIFY(ui.window.minimumWidth() <= size.width());
  const QString shown = header->titleLabel()->shownText();
  // U+2026 is the single-character ellipsis, not three dots.
  QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
  QVERIFY(shown.size() < longName.name.size());
  // The tag and the tools stay inside the window, in their order.
  const int tagRight =
      header->tagLabel()->mapTo(&ui.window, QPoint(header->tagLabel()->width(), 0)).x();
  const auto* add = header->findChild<ui::ToolIcon*>("addIcon");
  const auto* settings = header->findChild<ui::ToolIcon*>("settingsIcon");
  QVERIFY(add && settings);
  // The header's children are measured in window coordinates, so the tag and the icons can be
  // compared with each other whatever widgets they are nested in.
  const int addLeft = add->mapTo(&ui.window, QPoint(0, 0)).x();
  const int settingsRight = settings->mapTo(&ui.window, QPoint(settings->width(), 0)).x();
  QVERIFY2(tagRight < addLeft, qPrintable(QStringLiteral("%1 %2").arg(tagRight).arg(addLeft)));
  // At the 800 px width this is 767. The position is exact, so a name that pushed the tools even
  // one pixel aside would fail here.
  QCOMPARE(settingsRight, size.width() - 1 - 20 - 12);
  QVERIFY(settings->isVisible());

  // A short name takes the width it needs again.
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id), Qt::LeftButton);
  QApplication::processEvents();
  QCOMPARE(header->titleLabel()->shownText(), kDev.name);
  QCOMPARE(ui.window.size(), size);
}

void WindowSurfaceTest::withNothingSelectedTheEditorTakesNoInput() {
  // A list the user emptied (a first start would keep the hosts file as an entry).
  UiHome home({kDev});
  {
    // The bridge lives in its own block, so it is gone before the window starts. The call waits
    // for its answer, so the list is already empty when the window loads it.
    CommandBridge bridge(home.context());
    QVERIFY(
        bridge.call_and_wait("delete_data_json_cmd", OrderedJson{{"id", kDev.id.toStdString()}}));
  }
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());
  // An empty menu id is the state under test; with an entry selected, the read-only check below
  // would mean nothing.
  QCOMPARE(ui.state.menuId(), QString());
  auto* editor = ui.window.editor();
  QVERIFY(editor->isReadOnly());
  editor->setFocus();
  // The keys are sent to the editor itself, so they test that it refuses them and not merely that
  // it lacks the focus.
  QTest::keyClicks(editor, "lost");
  QCOMPARE(editor->text(), QString());

  // An entry added and selected takes input again.
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  QTest::keyClicks(ui.window.hostDialog()->findChild<QLineEdit*>(QStringLiteral("hostTitle")),
                   "first");
  QTest::keyClick(ui.window.hostDialog()->findChild<QLineEdit*>(QStringLiteral("hostTitle")),
                  Qt::Key_Return);
  // The dialog's save is answered later, so the test waits until the new entry is the active one.
  // Typing sooner would reach an editor that is still read-only.
  QTRY_VERIFY_WITH_TIMEOUT(!ui.state.getActiveMenuItem().isEmpty(), 5000);
  QVERIFY(!editor->isReadOnly());
  editor->setFocus();
  QTest::keyClicks(editor, "kept");
  QCOMPARE(editor->text(), QStringLiteral("kept"));
  // The list held no other entry, so the first one is the one just added. The wait allows for text
  // that reaches the state some time after the last key.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().first().content, QStringLiteral("kept"), 5000);
}

void WindowSurfaceTest::theCloseButtonDimsAndStaysReachableUnderEveryOverlay_data() {
  QTest::addColumn<QString>("overlay");
  QTest::addRow("permission dialog") << "permission";
  QTest::addRow("entry dialog") << "entry";
  QTest::addRow("delete confirmation") << "delete";
  QTest::addRow("settings") << "settings";
}

void WindowSurfaceTest::theCloseButtonDimsAndStaysReachableUnderEveryOverlay() {
  QFETCH(QString, overlay);
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  auto* close = ui.window.findChild<ui::Header*>()->closeButton();
  const QPoint centre = close->mapTo(&ui.window, close->rect().center());
  // The button's glyph and the header's ground beside it, as the window shows them.
  const QPoint beside = centre + QPoint(0, close->height() / 2 - 2);
  // Darkness runs from 0 for white to 255 for black. The whole window is grabbed, not the header
  // alone, because an overlay lies above the header and its dimming would be missing from the
  // header's own picture.
  auto darkness = [&](const QPoint& at) {
    const QColor seen = ui.window.grab().toImage().pixelColor(at);
    return 255 - seen.lightness();
  };
  // Measured before the overlay opens, so the later check needs a rise of more than 60 and does
  // not depend on the header's own colour.
  const int groundBefore = darkness(beside);
  // The row's name picks exactly one of these, and each overlay is opened by its own route.
  if (overlay == QLatin1String("permission")) ui.window.permissionDialog()->onSetVisible(true);
  if (overlay == QLatin1String("entry")) ui.state.onOpenHostDialog(QStringLiteral("add"));
  if (overlay == QLatin1String("delete")) ui.window.confirmDeleteBox()->ask(kDev);
  if (overlay == QLatin1String("settings")) ui.state.onOpenSetting();
  QApplication::processEvents();

  // The button's place is dimmed as the header around it is (the drawer slides in, so wait).
  QTRY_VERIFY_WITH_TIMEOUT(darkness(beside) > groundBefore + 60, 2000);
  // childAt() gives the topmost visible widget at the point. It must belong to neither the button
  // nor the header, which proves that the overlay really covers them. The click then goes to that
  // widget, so the window closes only if the overlay handles a click at the button's place.
  QWidget* reached = ui.window.childAt(centre);
  QVERIFY(reached && reached != close &&
          !ui.window.findChild<ui::Header*>()->isAncestorOf(reached));

  // A click there still closes the window.
  QTest::mouseClick(reached, Qt::LeftButton, {}, reached->mapFrom(&ui.window, centre));
  QTRY_VERIFY_WITH_TIMEOUT(!ui.window.isVisible(), 2000);
}

void WindowSurfaceTest::theHoverTintFollowsThePointerAcrossAnOverlay() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui::SidebarRow* row = ui.window.findChild<ui::Sidebar*>()->systemRow();
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id), Qt::LeftButton);
  // The tint is tested on a row that is not the active one, so the entry is selected first.
  QVERIFY(!row->isActive());
  auto pointAt = [&](QWidget* widget, const QPoint& at) {
    // The cursor is moved and a move event is sent as well, so code that asks for the cursor's
    // position and code that reacts to events see the same place.
    QCursor::setPos(widget->mapToGlobal(at));
    QTest::mouseMove(widget, at);
    QApplication::processEvents();
  };
  pointAt(row, row->rect().center());
  QTRY_VERIFY_WITH_TIMEOUT(row->hoverTinted(), 2000);
  // Off the row: the tint goes.
  pointAt(ui.window.editor(), ui.window.editor()->rect().center());
  QTRY_VERIFY_WITH_TIMEOUT(!row->hoverTinted(), 2000);

  // Over the row when a dialog opens, elsewhere when it closes: the row is not tinted.
  pointAt(row, row->rect().center());
  QTRY_VERIFY_WITH_TIMEOUT(row->hoverTinted(), 2000);
  ui.window.confirmDeleteBox()->ask(kDev);
  QApplication::processEvents();
  // Opening the dialog must clear the tint by itself: the pointer has not moved, and the row is
  // now covered.
  QVERIFY(!row->hoverTinted());
  QWidget* box = ui.window.confirmDeleteBox();
  // The box covers the window, so the move goes to the box, at the spot that lies over the editor.
  pointAt(box, box->mapFrom(&ui.window, ui.window.editor()->geometry().center()));
  QTest::mouseClick(ui.window.confirmDeleteBox()->cancelButton(), Qt::LeftButton);
  QApplication::processEvents();
  QVERIFY(!row->hoverTinted());
}

void WindowSurfaceTest::theHoverTintLeavesARowScrolledAwayFromThePointer() {
  UiHome home;
  std::vector<EntryItem> many;
  // Forty rows do not fit in the window, so the list can scroll. The index is padded to twelve
  // digits to keep the ids distinct and of equal length: 7 ends in 000000000007.
  for (int i = 0; i < 40; ++i) {
    many.push_back({QStringLiteral("0d5c8a3e-5555-4a4a-8b8b-%1").arg(i, 12, 10, QLatin1Char('0')),
                    QStringLiteral("e%1").arg(i), QStringLiteral("127.0.0.1 e%1.local").arg(i),
                    "off", false});
  }
  home.seed(many);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  const auto rows = ui.window.findChild<ui::Sidebar*>()->entryRows();
  ui::SidebarRow* row = rows.at(3);
  QVERIFY(!row->isActive());
  QCursor::setPos(row->mapToGlobal(QPoint(40, row->height() / 2)));
  QTest::mouseMove(row, QPoint(40, row->height() / 2));
  QTRY_VERIFY_WITH_TIMEOUT(row->hoverTinted(), 2000);
  // The wheel moves the rows under a pointer that stays where it was.
  auto* scroll = ui.window.findChild<ui::Sidebar*>()->findChild<QScrollArea*>();
  QVERIFY(scroll);
  // The row moves up by six times its own height and leaves the pointer behind. No mouse event is
  // sent, so the tint goes only if the scrolling itself updates it.
  scroll->verticalScrollBar()->setValue(row->height() * 6);
  QApplication::processEvents();
  QVERIFY(!row->hoverTinted());
}

void WindowSurfaceTest::toastsStackDownUnderTheHeaderAndTheBar_data() {
  QTest::addColumn<bool>("underADialog");
  QTest::addRow("over the window") << false;
  QTest::addRow("raised under a dialog") << true;
}

void WindowSurfaceTest::toastsStackDownUnderTheHeaderAndTheBar() {
  UiHome home;
  home.seed({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // Selecting the system row brings up the bar, which narrows the space left for the toasts.
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);
  QWidget* bar = ui.window.systemBar();
  QVERIFY(bar->isVisible());
  QFETCH(bool, underADialog);
  // Raised while a dialog is open, they move under the bar once it closes.
  if (underADialog) ui.window.confirmDeleteBox()->ask(kDev);
  emit ui.state.errorToast(
      QStringLiteral("写入hosts文件失败: Read-only file system (os error 30)"));
  emit ui.state.successToast(QStringLiteral("删除成功"));
  ui::ToastHost* toasts = ui.window.toasts();
  // Both must be up before the dialog closes, or the second case would not test toasts raised
  // under it.
  QTRY_COMPARE_WITH_TIMEOUT(toasts->texts().size(), 2, 2000);
  if (underADialog) {
    QTest::mouseClick(ui.window.confirmDeleteBox()->cancelButton(), Qt::LeftButton);
  }
  const QRect header(ui.window.findChild<ui::Header*>()->mapTo(&ui.window, QPoint(0, 0)),
                     ui.window.findChild<ui::Header*>()->size());
  const QRect barArea(bar->mapTo(&ui.window, QPoint(0, 0)), bar->size());
  // True once there are two toasts, the second wholly below the first, both inside the window and
  // clear of the header and the bar. A QRect's bottom is its last row: a box at 100 that is 40
  // high ends at 139, so the next may start at 140.
  auto placed = [&] {
    const QList<QRect> boxes = toasts->boxes();
    if (boxes.size() != 2 || boxes[1].top() <= boxes[0].bottom()) return false;
    for (const QRect& box : boxes) {
      // The boxes are in the toast host's coordinates and have to be mapped before they are
      // compared with the header and the bar.
      const QRect shown(toasts->mapTo(&ui.window, box.topLeft()), box.size());
      if (shown.intersects(header) || shown.intersects(barArea) ||
          !ui.window.rect().contains(shown)) {
        return false;
      }
    }
    return true;
  };
  // Polled, since the toasts may reach their places some time after the dialog closes.
  QTRY_VERIFY_WITH_TIMEOUT(placed(), 2000);
}

void WindowSurfaceTest::theDarkEntryDialogShowsTheTypeAndADisabledSave() {
  UiHome home;
  home.seed({kDev});
  home.setTheme("zh-CN", "dark", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  QApplication::processEvents();
  // The middle of each radio button's mark: the chosen one is ringed in the accent.
  auto markRing = [](QWidget* radio) {
    // Scans the first 18 pixels of the middle row and keeps the most saturated one, so the ring's
    // exact column need not be known. It starts from black, whose saturation is 0; a grey ring
    // stays near that, while the accent comes to about 144.
    const QImage image = radio->grab().toImage();
    const int y = image.height() / 2;
    QColor strongest("#000000");
    for (int x = 0; x < 18 && x < image.width(); ++x) {
      const QColor seen = image.pixelColor(x, y);
      if (seen.saturation() > strongest.saturation()) strongest = seen;
    }
    return strongest;
  };
  QRadioButton* local = dialog->findChildren<QRadioButton*>().first();
  auto* remote = dialog->findChild<QRadioButton*>(QStringLiteral("remoteChoice"));
  QVERIFY(local->isChecked());
  // The slack is wide because a thin curved ring is blended with its ground at the edges.
  QVERIFY2(near(markRing(local), kAccent, 40), qPrintable(describe(markRing(local))));
  QVERIFY2(markRing(remote).saturation() < 60, qPrintable(describe(markRing(remote))));

  // "保存" without a title: its fill sits much nearer the card's ground than the live button's.
  QPushButton* save = dialog->saveButton();
  // Taken near the left edge to stay clear of the label, and grabbed anew at each call, because
  // the same button is measured enabled and then disabled.
  auto fill = [&] { return save->grab().toImage().pixelColor(4, save->height() / 2); };
  dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->setText(QStringLiteral("x"));
  QVERIFY(save->isEnabled());
  const QColor live = fill();
  dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->clear();
  QVERIFY(!save->isEnabled());
  const QColor off = fill();
  const QColor ground("#1e1e1e");
  auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
  };
  // If the live fill is the accent, it lies 72 + 96 + 204 = 372 from the ground, so the disabled
  // one must be closer than 186.
  QVERIFY2(distance(off, ground) * 2 < distance(live, ground),
           qPrintable(describe(off) + QStringLiteral(" vs ") + describe(live)));
}

void WindowSurfaceTest::theLoadingScreenHasNoSeam_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<int>("ms");
  // Two themes at seven moments make 14 rows, each named after its theme and time.
  for (const bool dark : {false, true}) {
    for (const int ms : {0, 560, 1500, 2500, 4000, 6000, 7500}) {
      QTest::addRow("%s at %d ms", dark ? "dark" : "light", ms) << dark << ms;
    }
  }
}

void WindowSurfaceTest::theLoadingScreenHasNoSeam() {
  QFETCH(bool, dark);
  QFETCH(int, ms);
  QWidget window;
  window.resize(800, 600);
  // The window is the parent and deletes the screen when it goes out of scope.
  auto* screen = new ui::LoadingScreen(&window);
  screen->setGeometry(window.rect());
  screen->setDark(dark);
  // Holding the animation at a given time makes the picture repeatable; a running one would differ
  // from grab to grab.
  screen->freezeAt(ms);
  const QImage image = screen->grab().toImage();
  // Along rows and columns clear of the logo and the corners, neighbours differ only as a smooth
  // gradient does.
  int worst = 0;
  QPoint at;
  // Adds up the differences of the three channels and remembers the largest sum with its place, so
  // one failure names the worst spot.
  auto step = [&](const QPoint& a, const QPoint& b) {
    const QColor x = image.pixelColor(a);
    const QColor y = image.pixelColor(b);
    const int jump = std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) +
                     std::abs(x.blue() - y.blue());
    if (jump > worst) {
      worst = jump;
      at = b;
    }
  };
  // In an 800 by 600 image these are the rows 30, 120, 480 and 570; the columns below are 30, 150,
  // 650 and 770.
  for (const int y : {30, 120, image.height() - 120, image.height() - 30}) {
    for (int x = 30; x < image.width() - 30; ++x) step({x - 1, y}, {x, y});
  }
  for (const int x : {30, 150, image.width() - 150, image.width() - 30}) {
    for (int y = 30; y < image.height() - 30; ++y) step({x, y - 1}, {x, y});
  }
  // The limit is for the three channels together: a step of 2 in each is 6 and passes, a step of 3
  // in one and 2 in the others fails.
  QVERIFY2(worst <= 6,
           qPrintable(QStringLiteral("a jump of %1 at %2,%3").arg(worst).arg(at.x()).arg(at.y())));
}

void WindowSurfaceTest::theLoadingScreenFadesAsOneLayer_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<int>("fadeMs");
  for (const bool dark : {false, true}) {
    for (const int ms : {0, 120, 300}) {
      QTest::addRow("%s, %d ms into the fade", dark ? "dark" : "light", ms) << dark << ms;
    }
  }
}

// Fading, every pixel of the window is the frame it fades from laid over what is beneath at the
// fade's opacity: no row drawn twice, left out or drawn without its logo, dots or caption.
void WindowSurfaceTest::theLoadingScreenFadesAsOneLayer() {
  QFETCH(bool, dark);
  QFETCH(int, fadeMs);
  // A strong green that stands out, so a row left out of the fade shows up as a large difference.
  const QColor beneath(0x20, 0xa0, 0x40);
  QWidget window;
  window.resize(800, 600);
  // Without this the window would not be sure to paint the palette's colour, and the mix below
  // counts on it.
  window.setAutoFillBackground(true);
  QPalette colors = window.palette();
  colors.setColor(QPalette::Window, beneath);
  window.setPalette(colors);
  auto* screen = new ui::LoadingScreen(&window);
  screen->setGeometry(window.rect());
  screen->setDark(dark);
  screen->freezeAt(560);
  // Taken before dismiss(), while the screen is still at full strength: this is the upper layer in
  // the comparison.
  const QImage frame = screen->grab().toImage().convertToFormat(QImage::Format_ARGB32);

  screen->dismiss();
  auto* fade = screen->findChild<QVariantAnimation*>();
  QVERIFY(fade);
  // Paused before its time is set, so the opacity read next is the one the window is grabbed with.
  // Left running, it could move on between the two.
  fade->pause();
  fade->setCurrentTime(fadeMs);
  // Read from the animation itself, so the test does not depend on the fade's length or easing.
  const qreal opacity = fade->currentValue().toReal();
  const QImage faded = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(faded.size(), frame.size());

  int worst = 0;
  QPoint at;
  // A margin of this width is skipped on all four sides, not only at the corners.
  const int corner = 16;
  for (int y = corner; y < frame.height() - corner; ++y) {
    for (int x = corner; x < frame.width() - corner; ++x) {
      const QColor top = frame.pixelColor(x, y);
      const QColor seen = faded.pixelColor(x, y);
      // Ordinary blending for one channel: at opacity 0.5, 255 over 32 gives 143.5. It treats the
      // frame as opaque and does not look at its alpha.
      auto mix = [&](int over, int under) { return over * opacity + under * (1 - opacity); };
      const int off = qRound(std::abs(seen.red() - mix(top.red(), beneath.red())) +
                             std::abs(seen.green() - mix(top.green(), beneath.green())) +
                             std::abs(seen.blue() - mix(top.blue(), beneath.blue())));
      if (off > worst) {
        worst = off;
        at = {x, y};
      }
    }
  }
  // Rounding may cost a little in each channel, so a sum of 6 is allowed. A row drawn twice would
  // get the opacity applied twice and drift much further.
  QVERIFY2(worst <= 6, qPrintable(QStringLiteral("off by %1 at %2,%3 (opacity %4)")
                                      .arg(worst)
                                      .arg(at.x())
                                      .arg(at.y())
                                      .arg(opacity)));
}

void WindowSurfaceTest::aMaximisedWindowHasSquareCorners() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // Grabs afresh at each call, so the polled checks follow the window through its changes of
  // state.
  auto corner = [&] {
    const QImage image = ui.window.grab().toImage();
    return image.pixelColor(0, 0);
  };
  // Restored: the corner outside the rounded panel is transparent.
  QCOMPARE(corner().alpha(), 0);

  ui.window.showMaximized();
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.isMaximized(), 2000);
  // The window may report that it is maximised before it is redrawn, so the corner is polled as
  // well.
  QTRY_COMPARE_WITH_TIMEOUT(corner().alpha(), 255, 2000);
  QVERIFY2(near(corner(), QColor("#ffffff"), 40), qPrintable(describe(corner())));
  // The overlays cover the corners as well.
  ui.window.permissionDialog()->onSetVisible(true);
  QApplication::processEvents();
  const QImage dimmed = ui.window.grab().toImage();
  const int h = dimmed.height() - 1;
  for (const QPoint at :
       {QPoint(0, 0), QPoint(dimmed.width() - 1, 0), QPoint(0, h), QPoint(dimmed.width() - 1, h)}) {
    // Opaque shows that the corner is still filled, and a red below 160 that it is dimmed: plain
    // white would be 255.
    QVERIFY2(dimmed.pixelColor(at).alpha() == 255 && dimmed.pixelColor(at).red() < 160,
             qPrintable(describe(dimmed.pixelColor(at))));
  }
  // Closed before the window is restored, so the last check sees the window's own corner and not
  // an overlay over it.
  ui.window.permissionDialog()->onSetVisible(false);

  ui.window.showNormal();
  QTRY_VERIFY_WITH_TIMEOUT(!ui.window.isMaximized(), 2000);
  QTRY_COMPARE_WITH_TIMEOUT(corner().alpha(), 0, 2000);
}

void WindowSurfaceTest::keptVersionsListFitsItsLinesInsideTheWindow() {
  UiHome home({kDev});
  // Written before the window starts. Fourteen files are enough to pass the count of 10 that popUp
  // waits for.
  keepVersions(home, 14);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);

  // Clicks the history button and waits until the list is both visible and filled, since it may
  // appear before its lines do. It returns false on a timeout, so the caller's QVERIFY ends the
  // test.
  auto popUp = [&] {
    QTest::mouseClick(ui.window.systemBar()->historyButton(), Qt::LeftButton);
    return QTest::qWaitFor(
        [&] {
          return ui.window.backupList()->isVisible() &&
                 ui.window.backupList()->list()->count() > 10;
        },
        5000);
  };
  auto* backups = ui.window.backupList();
  QListWidget* list = backups->list();

  QVERIFY(popUp());
  QVERIFY(ui.window.rect().contains(backups->geometry()));
  QVERIFY(!list->horizontalScrollBar()->isVisible());
  QVERIFY(!list->verticalScrollBar()->isVisible());
  // Every line whole: as wide as its text, none cut at the bottom.
  for (int i = 0; i < list->count(); ++i) {
    // The item's rectangle is in the viewport's coordinates, so one that is scrolled away or cut
    // at an edge is not contained in the viewport.
    const QRect line = list->visualItemRect(list->item(i));
    QVERIFY2(list->viewport()->rect().contains(line),
             qPrintable(QStringLiteral("line %1 at %2,%3 %4x%5 in %6x%7")
                            .arg(i)
                            .arg(line.x())
                            .arg(line.y())
                            .arg(line.width())
                            .arg(line.height())
                            .arg(list->viewport()->width())
                            .arg(list->viewport()->height())));
  }
  // The column's size hint is the width its widest line asks for; a narrower viewport would cut
  // that line.
  QVERIFY(list->viewport()->width() >= list->sizeHintForColumn(0));
  // A click outside the list closes it. The test waits for that, so the next popUp opens the list
  // anew in the low window.
  QTest::mouseClick(ui.window.findChild<ui::Header*>(), Qt::LeftButton, {}, QPoint(400, 20));
  QTRY_VERIFY_WITH_TIMEOUT(!backups->isVisible(), 2000);

  // In a low window the lines scroll up and down, never sideways, and the list stays inside.
  ui.window.resize(800, 300);
  // The new height may arrive only after some events, and the list must not open before it does.
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.height(), 300, 2000);
  QVERIFY(popUp());
  QVERIFY(ui.window.rect().contains(backups->geometry()));
  QVERIFY(list->verticalScrollBar()->isVisible());
  QVERIFY(!list->horizontalScrollBar()->isVisible());
  QVERIFY(list->viewport()->width() >= list->sizeHintForColumn(0));
}

void WindowSurfaceTest::dropDownListsWearThePalette_data() {
  QTest::addColumn<bool>("dark");
  QTest::addRow("light") << false;
  QTest::addRow("dark") << true;
}

void WindowSurfaceTest::dropDownListsWearThePalette() {
  QFETCH(bool, dark);
  UiHome home({kDev}, {"zh-CN", dark ? "dark" : "light", "#667eea"});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // The drop-down lists belong to the settings drawer, so it has to be open before they can pop
  // up.
  ui.state.onOpenSetting();
  auto* panel = ui.window.setting();
  const QColor background = dark ? QColor("#141414") : QColor("#ffffff");
  for (QComboBox* box : {panel->languageBox(), panel->themeBox(), panel->exportTypeBox()}) {
    box->showPopup();
    // The view's window is the whole popup, including the strips around the items. A grab of the
    // view alone would miss a strip of another colour there.
    QWidget* popup = box->view()->window();
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 2000);
    const QImage image = popup->grab().toImage();
    // Inside the 1 px border, the rows above the first item and below the last, and the space
    // right of the texts, are the panel's background: no bars of another colour.
    const int x = image.width() - 8;
    // Two rows near each end: in a popup 100 px high, these are 2, 3, 96 and 97.
    for (const int y : {2, 3, image.height() - 4, image.height() - 3}) {
      QVERIFY2(near(image.pixelColor(x, y), background),
               qPrintable(QStringLiteral("%1 at %2,%3 of %4x%5")
                              .arg(describe(image.pixelColor(x, y)))
                              .arg(x)
                              .arg(y)
                              .arg(image.width())
                              .arg(image.height())));
    }
    // Closed and waited for, so the next box opens its list with no other popup in the way.
    box->hidePopup();
    QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 2000);
  }
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(WindowSurfaceTest)
#include "window_surface_test.moc"
