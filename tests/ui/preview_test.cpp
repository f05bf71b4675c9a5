// The preview of the next write of the hosts file and the check of a name: real widgets over the
// real command layer in a temporary home.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/hosts_preview.h"
#include "core/name_explain.h"
#include "ui/editor/code_editor.h"
#include "ui/editor/entry_gutter.h"
#include "ui/editor/system_bar.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/name_check_box.h"
#include "ui/overlays/preview_box.h"
#include "ui/state/i18n.h"
#include "ui/window/window_actions.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;

namespace {

const ui::EntryItem kFirst{"0b1e7b52-4c1a-4d55-9d7e-000000000001", "first",
                           "# a\n10.0.0.1 api.test\nfe80::1%eth0 z.test", "on", true};
const ui::EntryItem kOff{"0b1e7b52-4c1a-4d55-9d7e-000000000002", "old", "10.0.0.3 api.test", "off",
                         false};
const ui::EntryItem kSecond{"0b1e7b52-4c1a-4d55-9d7e-000000000003", "second",
                            "10.0.0.2 api.test\n10.0.0.1 api.test", "on", true};

// The real preview under a host.conf of the test's own ("multi off"), so that a later line of a
// name is shadowed whatever this machine's /etc/host.conf says.
std::vector<CommandSpec> previewWithMultiOff(const QString& hostConf) {
  return commandsWith("preview_hosts", [hostConf](const Context& context, const CallArgs&) {
    Context own = context;
    own.host_conf_path = hostConf.toStdString();
    return preview_hosts(own);
  });
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { ui::applyInterfaceLanguage(QStringLiteral("zh-CN")); }
  void showsEachLinesEntryIdleLinesAndTheDifference();
  void checksANameFromTheEditorsMenu();
};

void PreviewTest::showsEachLinesEntryIdleLinesAndTheDifference() {
  UiHome home;
  home.seed({kFirst, kOff, kSecond});
  home.writeHosts("127.0.0.1 localhost\n# a\n");
  QTemporaryDir dir;
  const QString hostConf = dir.filePath(QStringLiteral("host.conf"));
  QFile conf(hostConf);
  QVERIFY(conf.open(QIODevice::WriteOnly));
  conf.write("multi off\n");
  conf.close();
  Interface ui(home, previewWithMultiOff(hostConf));
  QVERIFY(ui.startAndWait());

  // From the system bar's button.
  QTest::mouseClick(ui.window.sidebar()->systemRow(), Qt::LeftButton);
  auto* button = ui.window.findChild<QPushButton*>(QStringLiteral("previewButton"));
  QVERIFY(button && button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  auto* box = ui.window.findChild<ui::PreviewBox*>();
  QVERIFY(box && box->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(box->preview() != nullptr, 10000);
  auto* editor = box->findChild<ui::CodeEditor*>(QStringLiteral("previewEditor"));
  QTRY_VERIFY(!editor->isLoading());
  QCOMPARE(editor->text(), QStringLiteral("# a\n10.0.0.1 api.test\nfe80::1%eth0 z.test\n"
                                          "10.0.0.2 api.test\n10.0.0.1 api.test"));
  QVERIFY(editor->isReadOnly());

  // Each line named by its entry; the switched-off entry has none.
  auto* gutter = box->findChild<ui::EntryGutter*>();
  const QStringList owners = {gutter->entryOf(1), gutter->entryOf(3), gutter->entryOf(4),
                              gutter->entryOf(5)};
  QCOMPARE(owners, (QStringList{"first", "first", "second", "second"}));

  // The lines that take no effect, with their reasons, dimmed; the others not.
  struct Row {
    int line;
    QString note;
  };
  const QList<Row> rows = {
      {1, QStringLiteral("注释，不起作用")},
      {2, QString()},
      {3, QStringLiteral("查询时忽略此行：地址带有网络接口名（%）")},
      {4, QStringLiteral("不起作用：第 2 行（first）已把这些名称指向别的地址，查询使用先出现的行")},
      {5, QStringLiteral("不起作用：与第 2 行（first）重复")},
  };
  for (const Row& row : rows) {
    QCOMPARE(box->lineNote(row.line), row.note);
    const long start = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, row.line - 1);
    const long marks = editor->SendScintilla(QsciScintilla::SCI_INDICATORALLONFOR, start + 1);
    QCOMPARE(marks != 0, !row.note.isEmpty());
  }

  // The difference from the file on disk, and its lines behind the switch.
  auto* summary = box->findChild<QLabel*>(QStringLiteral("previewSummary"));
  QVERIFY2(summary->text().contains(QStringLiteral("+4 −1")), qPrintable(summary->text()));
  QVERIFY(summary->text().contains(QStringLiteral("4 行不起作用")));
  auto* diff = box->findChild<QAbstractButton*>(QStringLiteral("previewDiffSwitch"));
  diff->click();
  QTRY_VERIFY(!editor->isLoading());
  QCOMPARE(editor->text(), QStringLiteral("- 1\t127.0.0.1 localhost\n+ 2\t10.0.0.1 api.test\n"
                                          "+ 3\tfe80::1%eth0 z.test\n+ 4\t10.0.0.2 api.test\n"
                                          "+ 5\t10.0.0.1 api.test"));
  QVERIFY(!gutter->isVisible());
  QVERIFY(box->lineNote(1).isEmpty());
  diff->click();
  QTRY_VERIFY(!editor->isLoading());

  // In English the words follow.
  ui::applyInterfaceLanguage(QStringLiteral("en-US"));
  QCOMPARE(box->lineNote(5), QStringLiteral("Takes no effect: repeats line 2 (first)"));
  QVERIFY2(summary->text().startsWith(QStringLiteral("Against the hosts file now: +4 −1 lines")),
           qPrintable(summary->text()));

  // Escape closes it; the shortcut opens it again.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!box->isVisible());
  ui.window.actions().action(ui::WindowActions::Preview)->trigger();
  QVERIFY(box->isVisible());
  QCOMPARE(ui.window.actions().action(ui::WindowActions::Preview)->shortcut(),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
}

void PreviewTest::checksANameFromTheEditorsMenu() {
  UiHome home;
  home.seed({kFirst, kOff});
  // Not yet written: the advice says so first.
  home.writeHosts("127.0.0.1 localhost\n");
  // The machine's caches are its own; one is added to the real answer so the buttons show.
  Interface ui(home, commandsWith("explain_name", [](const Context& context, const CallArgs& a) {
                 auto answer = explain_name(context, a.text("name"));
                 if (answer) {
                   (*answer)["caches"] =
                       OrderedJson::parse(R"([{"name":"nscd","command":"nscd -i hosts"}])");
                 }
                 return answer;
               }));
  QVERIFY(ui.startAndWait());
  QTest::mouseClick(ui.window.sidebar()->rowFor(kFirst.id), Qt::LeftButton);
  ui::CodeEditor* editor = ui.window.editor();
  QTRY_COMPARE(editor->text(), kFirst.content);

  // The menu on "api.test" in line 2.
  const long at = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 1) + 11;
  const QPoint point(int(editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0, at)),
                     int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, at)) + 3);
  QContextMenuEvent event(QContextMenuEvent::Mouse, point, editor->viewport()->mapToGlobal(point));
  QApplication::sendEvent(editor->viewport(), &event);
  QPointer<QMenu> menu = editor->findChild<QMenu*>(QStringLiteral("editorNameMenu"));
  QVERIFY(menu);
  QCOMPARE(menu->actions().size(), 1);
  QCOMPARE(menu->actions().first()->text(), QStringLiteral("检查此名称"));
  // Chosen by keyboard, as a user would; the menu closes with it.
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyPress(menu, Qt::Key_Return);
  QTRY_VERIFY(!menu);
  // The desktop gives the window back its activation once the menu is gone.
  ui.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&ui.window));

  auto* box = ui.window.findChild<ui::NameCheckBox*>();
  QVERIFY(box && box->isVisible());
  QSignalSpy answered(box, &ui::NameCheckBox::answered);
  QVERIFY(answered.wait(10000));
  auto* body = box->findChild<QLabel*>(QStringLiteral("nameCheckBody"));
  const QString text = body->text();
  for (const QString& part :
       {QStringLiteral("“first”第2行：10.0.0.1"), QStringLiteral("“old”第1行：10.0.0.3 （已关闭）"),
        QStringLiteral("经hosts文件查询得到：10.0.0.1"), QStringLiteral("在运行的缓存：nscd"),
        QStringLiteral("1. hosts文件还不是ZUN现在组成的内容")}) {
    QVERIFY2(text.contains(part), qPrintable(text));
  }

  // In English, the advice too.
  ui::applyInterfaceLanguage(QStringLiteral("en-US"));
  const QString english = body->text();
  for (const QString& part :
       {QStringLiteral("“old” line 1: 10.0.0.3 (switched off)"),
        QStringLiteral("1. The hosts file does not hold what ZUN composes now yet"),
        QStringLiteral("Browsers keep their own DNS cache")}) {
    QVERIFY2(english.contains(part), qPrintable(english));
  }
  QVERIFY(!english.contains(QStringLiteral("浏览器")));

  // The cache command copied, and set as the after-write command where none is set.
  auto* copy = box->findChild<QPushButton*>(QStringLiteral("copyCacheCommand"));
  auto* set = box->findChild<QPushButton*>(QStringLiteral("setAfterWriteCommand"));
  QVERIFY(copy->isVisible() && set->isVisible());
  QTest::mouseClick(copy, Qt::LeftButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("nscd -i hosts"));
  QTest::mouseClick(set, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(readFile(home.dataFile(QStringLiteral("config/config.json")))
                               .contains(QStringLiteral("\"afterWriteCommand\":\"nscd -i hosts\"")),
                           10000);
  QTRY_COMPARE(ui.state.sysConfig().advanced.afterWriteCommand, std::string("nscd -i hosts"));

  // Asked again, the box offers no second setting of it; Escape closes it.
  ui.state.onOpenNameCheck(QStringLiteral("api.test"));
  QVERIFY(answered.wait(10000));
  QVERIFY(copy->isVisible());
  QVERIFY(!set->isVisible());
  QTRY_VERIFY(QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!box->isVisible());
}

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
