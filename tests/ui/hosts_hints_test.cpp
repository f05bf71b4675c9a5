// Hints in the window: marks beside the lines that do nothing, a mark on the rows that have them,
// and the warning when a write takes the machine's own names out of the hosts file. Real widgets
// over the real command layer in a temporary home.
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "core/hosts_check.h"
#include "ui/editor/code_editor.h"
#include "ui/editor/editor_hints.h"
#include "ui/list/sidebar.h"
#include "ui/state/hosts_hints.h"
#include "ui/state/i18n.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/toast.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::EntryItem;

namespace {

const EntryItem kBase{"5b2f0c11-2323-4d4d-9e9e-000000000001", "base",
                      "10.0.0.1 api.local\n0.0.0.0 ads.example", "on", true};
// Line 2: a conflict with base; 3: a wildcard; 4: no address; 5: no name; 6: a URL; 7: the same
// address as base's, no conflict; 8: "::1", which IPv4 lookups read as 127.0.0.1, for api.local:
// a conflict with base too.
const EntryItem kDev{"5b2f0c11-2323-4d4d-9e9e-000000000002", "dev",
                     "# dev servers\n10.0.0.2 api.local\n10.0.0.3 *.dev.local\n1.2.3 broken\n"
                     "127.0.0.1\n10.0.0.4 https://dev.local/x\n0.0.0.0 ads.example\n"
                     "::1 api.local",
                     "on", true};

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

ui::SidebarRow* row(Interface& ui, const EntryItem& item) {
  return ui.window.findChild<ui::Sidebar*>()->rowFor(item.id);
}

// The window with the hints quick to come.
struct HintedInterface : Interface {
  explicit HintedInterface(const UiHome& home) : Interface(home) { state.hints().setQuietTime(10); }
};

// The tooltip a pointer resting on the mark of `line` (0-based) gets.
QString hoverMark(Interface& ui, int line) {
  ui::CodeEditor* editor = ui.window.editor();
  ui::EditorHints* marks = ui.window.editorHints();
  const long start =
      editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const int y = int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, start)) +
                editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL) / 2;
  const QPoint at(marks->marginLeft() + marks->marginWidth() / 2, y);
  QHelpEvent help(QEvent::ToolTip, at, editor->viewport()->mapToGlobal(at));
  QApplication::sendEvent(editor->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace

class HostsHintsTest : public QObject {
  Q_OBJECT
 private slots:
  void marksShowTheFlaggedLinesWithTheirHints_data();
  void marksShowTheFlaggedLinesWithTheirHints();
  void marksFollowTyping();
  void lostOwnNamesAreToldOnceAndAgainOnlyAfterTheyCameBack();
  void lostNamesTextNamesOnlyWhatWentMissing_data();
  void lostNamesTextNamesOnlyWhatWentMissing();
};

void HostsHintsTest::marksShowTheFlaggedLinesWithTheirHints_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QByteArray>("hostConf");
  QTest::addColumn<QString>("conflict");
  QTest::addColumn<QString>("summary");
  QTest::addRow("Chinese") << QStringLiteral("zh-CN") << QByteArray()
                           << QStringLiteral("第2行：api.local已由前面的条目“base”指向10.0.0.1")
                           << QStringLiteral("6 处提示\n");
  QTest::addRow("English") << QStringLiteral("en-US") << QByteArray()
                           << QStringLiteral(
                                  "Line 2: the earlier entry “base” already sends api.local to "
                                  "10.0.0.1")
                           << QStringLiteral("6 hints\n");
  // With "multi on" lookups return both addresses: the hint says so rather than name a winner.
  QTest::addRow("Chinese, multi on")
      << QStringLiteral("zh-CN") << QByteArray("multi on\n")
      << QStringLiteral(
             "第2行：api.local也由前面的条目“base”指向10.0.0.1：/etc/host.conf中设置了multi on")
      << QStringLiteral("6 处提示\n");
  QTest::addRow("English, multi on")
      << QStringLiteral("en-US") << QByteArray("order hosts,bind\nmulti on\n")
      << QStringLiteral(
             "Line 2: the earlier entry “base” also sends api.local to 10.0.0.1: /etc/host.conf "
             "sets multi on, so lookups return both addresses")
      << QStringLiteral("6 hints\n");
}

void HostsHintsTest::marksShowTheFlaggedLinesWithTheirHints() {
  QFETCH(QString, language);
  QFETCH(QByteArray, hostConf);
  QFETCH(QString, conflict);
  QFETCH(QString, summary);
  UiHome home({kBase, kDev}, {language.toStdString(), "light", "#409eff"});
  if (!hostConf.isEmpty()) home.writeHostConf(hostConf);
  HintedInterface ui(home);
  QVERIFY(ui.startAndWait());
  ui::EditorHints* marks = ui.window.editorHints();

  // The first entry has no hints: no marks, no row mark; the margin keeps its room, so the text
  // stands where it stands once marks come.
  QTRY_VERIFY_WITH_TIMEOUT(!ui.state.hints().hintsFor(kDev.id).isEmpty(), 5000);
  QVERIFY(marks->markedLines().isEmpty());
  const int reserved = marks->marginWidth();
  QVERIFY(reserved > 0);
  const auto textLeft = [&ui] {
    return ui.window.findChild<ui::CodeEditor*>()->SendScintilla(
        QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, 0L);
  };
  const long left = textLeft();
  QVERIFY(row(ui, kBase)->marks().isEmpty());

  // The row of the entry with hints carries a warning mark that sums them up.
  const QList<ui::RowMark> rowMarks = row(ui, kDev)->marks();
  QCOMPARE(rowMarks.size(), 1);
  QCOMPARE(rowMarks[0].glyph, QStringLiteral("warning"));
  QCOMPARE(rowMarks[0].color, ui.window.currentPalette().warning);
  QVERIFY2(rowMarks[0].toolTip.startsWith(summary + conflict), qPrintable(rowMarks[0].toolTip));

  row(ui, kDev)->clicked();
  QTRY_COMPARE_WITH_TIMEOUT(marks->markedLines(), (QList<int>{1, 2, 3, 4, 5, 7}), 5000);
  QCOMPARE(marks->marginWidth(), reserved);
  QCOMPARE(textLeft(), left);
  QVERIFY2(marks->toolTipAt(1).startsWith(conflict), qPrintable(marks->toolTipAt(1)));
  QVERIFY(marks->toolTipAt(2).contains(QStringLiteral("*.dev.local")));
  QVERIFY(marks->toolTipAt(3).contains(QStringLiteral("1.2.3")));
  QVERIFY(marks->toolTipAt(4).contains(QStringLiteral("127.0.0.1")));
  QVERIFY(marks->toolTipAt(5).contains(QStringLiteral("https://dev.local/x")));
  QVERIFY(marks->toolTipAt(6).isEmpty());
  // The texts are the window's own, in its language: the Chinese ones only in Chinese.
  QCOMPARE(marks->toolTipAt(3).contains(QStringLiteral("不是IPv4或IPv6地址")),
           language == QLatin1String("zh-CN"));

  // The pointer resting in the margin of a line without a mark shows nothing; on a mark, its
  // hints.
  QCOMPARE(hoverMark(ui, 6), QString());
  QCOMPARE(hoverMark(ui, 2), marks->toolTipAt(2));

  // The system hosts text carries no marks.
  ui.window.findChild<ui::Sidebar*>()->systemRow()->clicked();
  QTRY_VERIFY_WITH_TIMEOUT(marks->markedLines().isEmpty(), 5000);
}

void HostsHintsTest::marksFollowTyping() {
  UiHome home({kBase});
  HintedInterface ui(home);
  QVERIFY(ui.startAndWait());
  ui::EditorHints* marks = ui.window.editorHints();
  ui::CodeEditor* editor = ui.window.editor();
  QSignalSpy changed(&ui.state.hints(), &ui::HostsHints::changed);

  // A line without a name, typed at the end.
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "1.2.3.4");
  QTRY_COMPARE_WITH_TIMEOUT(marks->markedLines(), QList<int>{2}, 5000);
  QVERIFY(marks->toolTipAt(2).contains(QStringLiteral("地址1.2.3.4后面没有主机名")));
  QTRY_VERIFY_WITH_TIMEOUT(!row(ui, kBase)->marks().isEmpty(), 5000);

  // A line put in above it: the mark moves with its line at once, before any new check.
  const int checks = int(changed.count());
  QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Return);
  QCOMPARE(marks->markedLines(), QList<int>{3});
  QCOMPARE(changed.count(), checks);

  // The name typed in: the mark and the row's mark go.
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(editor, " host.local");
  QTRY_VERIFY_WITH_TIMEOUT(marks->markedLines().isEmpty(), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(row(ui, kBase)->marks().isEmpty(), 5000);
  // The margin stays while the entry is shown, so the text does not move as the user types.
  QVERIFY(marks->marginWidth() > 0);
}

void HostsHintsTest::lostOwnNamesAreToldOnceAndAgainOnlyAfterTheyCameBack() {
  const std::vector<std::string> names = own_names();
  std::string own = "127.0.0.1 localhost\n";
  for (std::size_t i = 1; i < names.size(); ++i) own += "127.0.1.1 " + names[i] + "\n";
  const EntryItem original{"5b2f0c11-2323-4d4d-9e9e-000000000010", "系统原有配置", qs(own), "on",
                           true};
  UiHome home({original, kBase});
  HintedInterface ui(home);
  QSignalSpy checked(&ui.state.hints(), &ui::HostsHints::ownNamesChecked);
  QSignalSpy lost(&ui.state.hints(), &ui::HostsHints::ownNamesLost);
  QVERIFY(ui.startAndWait());
  QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 5000);
  QCOMPARE(checked.last().at(0).toStringList(), QStringList());

  auto writeAndWait = [&](const std::function<void()>& write) {
    const qsizetype before = checked.count();
    write();
    return QTest::qWaitFor([&] { return checked.count() > before; }, 5000);
  };
  // A write that keeps the names says nothing.
  QVERIFY(writeAndWait([&] { row(ui, kBase)->toggle()->click(); }));
  QCOMPARE(lost.count(), 0);

  // Switching the original entry off takes them out: one warning, naming them, with the way back.
  QVERIFY(writeAndWait([&] { row(ui, original)->toggle()->click(); }));
  QCOMPARE(lost.count(), 1);
  QStringList expected;
  for (const auto& name : names) expected.append(qs(name));
  QCOMPARE(lost.last().at(0).toStringList(), expected);
  const QStringList toasts = ui.window.toasts()->texts();
  QCOMPARE(toasts.size(), 1);
  QVERIFY(toasts[0].contains(QStringLiteral("localhost")));
  QVERIFY(toasts[0].contains(QStringLiteral("系统原有配置")));
  QVERIFY(toasts[0].contains(QStringLiteral("hosts.original")));

  // Later writes while they are still missing say nothing more.
  QVERIFY(writeAndWait([&] { row(ui, kBase)->toggle()->click(); }));
  QCOMPARE(lost.count(), 1);

  // Back, then out again: told again.
  QVERIFY(writeAndWait([&] { row(ui, original)->toggle()->click(); }));
  QCOMPARE(checked.last().at(0).toStringList(), QStringList());
  QCOMPARE(lost.count(), 1);
  QVERIFY(writeAndWait([&] { row(ui, original)->toggle()->click(); }));
  QCOMPARE(lost.count(), 2);
}

void HostsHintsTest::lostNamesTextNamesOnlyWhatWentMissing_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("expected");
  QTest::addRow("one, Chinese")
      << QStringLiteral("zh-CN") << QStringList{QStringLiteral("localhost")}
      << QStringLiteral(
             "hosts文件中已没有 localhost，sudo和许多本地服务都要用到。打开条目“系统原有"
             "配置”，或在“历史版本”中打开 hosts.original 并导入为配置，即可恢复");
  QTest::addRow("two, English")
      << QStringLiteral("en-US") << QStringList{QStringLiteral("localhost"), QStringLiteral("box")}
      << QStringLiteral(
             "The hosts file no longer maps localhost, box, which sudo and many local "
             "services need. To restore, switch on the entry “Original hosts”, or open "
             "History, pick hosts.original and import it as an entry");
}

void HostsHintsTest::lostNamesTextNamesOnlyWhatWentMissing() {
  QFETCH(QString, language);
  QFETCH(QStringList, names);
  QFETCH(QString, expected);
  ui::applyInterfaceLanguage(language);
  QCOMPARE(ui::lostNamesText(names), expected);
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
}

QTEST_MAIN(HostsHintsTest)
#include "hosts_hints_test.moc"
