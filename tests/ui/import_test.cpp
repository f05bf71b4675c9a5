// Importing entries from the window: the preview of a file, chosen in the settings or dropped
// onto the window, and the import it confirms. Real widgets over the real command layer in a
// temporary home.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/editor/code_editor.h"
#include "ui/overlays/import_dialog.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::ImportDialog;

namespace {

// A list of entries: one with the id of "dev", one with the name of "test", a new one and one
// that is no entry.
const QByteArray kList = R"([
  {"id": "0d5c8a3e-1111-4a4a-8b8b-000000000001", "name": "dev", "content": "10.9.9.1 dev.local\n"},
  {"id": "0f0f0f0f-1111-4222-8333-444444444444", "name": "test", "content": "10.9.9.2 test.local\n"},
  {"name": "staging", "content": "10.9.9.3 staging.local\n"},
  {"name": "notes"}
])";

// The leading ../ puts the file one level above the place dataFile gives the name, and cleanPath
// folds that step away, so tests hold a plain path they can compare with the one a command
// receives.
QString writeFile(const UiHome& home, const QString& name, const QByteArray& bytes) {
  const QString path = home.dataFile(QStringLiteral("../") + name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
  return QDir::cleanPath(path);
}

// Searches the window's whole tree of children and returns null while it holds no preview, so
// callers check the pointer before they use it.
ImportDialog* dialogOf(Interface& ui) {
  return ui.window.findChild<ImportDialog*>();
}

// Finds a child by both type and object name. A null dialog, a wrong name or a wrong type all give
// null.
template <class T>
T* part(ImportDialog* dialog, const char* name) {
  return dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Each row of the preview as "action name | detail".
QStringList previewRows(ImportDialog* dialog) {
  QStringList rows;
  const auto* list = part<QListWidget>(dialog, "importRows");
  // A missing list stops the loop before its first step, so it gives the same empty result as a
  // preview without rows.
  for (int i = 0; list && i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    // An empty detail still leaves the separator with its trailing space: action "add", name "dev
    // (2)" and no detail give "add dev (2) | ", which is how the expected rows are written.
    rows.append(item->data(ImportDialog::ActionRole).toString() + QLatin1Char(' ') +
                item->data(ImportDialog::NameRole).toString() + QStringLiteral(" | ") +
                item->data(ImportDialog::DetailRole).toString());
  }
  return rows;
}

// Asks the command layer through a bridge of its own instead of reading the window's state, so a
// test can tell what was stored from what is merely shown. Names come back in stored order.
QStringList storedNames(const UiHome& home) {
  CommandBridge bridge(home.context());
  QStringList names;
  // The reply is a JSON string whose text is itself JSON, hence the second parse below. A failed
  // call or a reply of another type gives an empty list, which matches none of the expected ones.
  const auto text = bridge.call_and_wait("get_data_json", OrderedJson::object());
  if (!text || !text->is_string()) return names;
  for (const auto& entry : OrderedJson::parse(text->get<std::string>())) {
    // An entry without a name adds an empty string rather than being left out, so the number of
    // names is still the number of entries.
    names.append(QString::fromStdString(entry.value("name", std::string())));
  }
  return names;
}

// A drag of these addresses over `target`, then, if it was taken, the drop; whether it was.
bool dragAndDrop(QWidget* target, const QList<QUrl>& urls, const QString& text = {}) {
  // The events below only point at this object. That works because sendEvent delivers each of them
  // before it returns, while the object is still alive.
  QMimeData mime;
  // Left unset when empty, so that a drag of plain text carries no address list at all.
  if (!urls.isEmpty()) mime.setUrls(urls);
  if (!text.isEmpty()) mime.setText(text);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A widget that turns down the enter event gets no move or drop in a real drag either, so the
  // sequence ends here.
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, and the others
// once. Each test builds its own home and window, so none depends on what another stored or on the
// order they run in.
class ImportTest : public QObject {
  Q_OBJECT
 private slots:
  void previewThenImport_data();
  void previewThenImport();
  void droppedFilesArePreviewedOneAfterAnother();
  void dragsTheWindowDoesNotTake_data();
  void dragsTheWindowDoesNotTake();
  void refusedFileOffersNoImport();
  void hostsFileNeedingThePasswordOpensItsDialog();
  void thePreviewKeepsTheKeyboard();
};

// Both rows import the same four-item list over dev and test and differ only in the mode. They
// hold the rows previewed, the names stored afterwards in order, the entry then selected and the
// text of the success message.
void ImportTest::previewThenImport_data() {
  QTest::addColumn<bool>("replace");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QStringList>("stored");
  QTest::addColumn<QString>("selected");
  QTest::addColumn<QString>("message");
  // Appending keeps both old entries and renames the incoming ones that clash, whether by id (dev)
  // or by name (test). With staging that makes 3 added, 0 replaced, and 1 skipped because notes
  // has no content: 4 items in all.
  QTest::addRow("append") << false
                          << QStringList{"add dev (2) | ", "add test (2) | ", "add staging | ",
                                         "skip notes | 缺少内容"}
                          << QStringList{"dev", "test", "dev (2)", "test (2)", "staging"}
                          << "dev (2)"
                          << "导入完成：新增 3 个，替换 0 个，跳过 1 个";
  // Here the clashing items take the places of the old ones, so the stored order stays dev, test,
  // with staging after them: 1 added, 2 replaced, 1 skipped.
  QTest::addRow("replace") << true
                           << QStringList{"replace dev | 替换“dev”", "replace test | 替换“test”",
                                          "add staging | ", "skip notes | 缺少内容"}
                           << QStringList{"dev", "test", "staging"} << "dev"
                           << "导入完成：新增 1 个，替换 2 个，跳过 1 个";
}

// Chosen in the settings: the drawer closes for the preview, which changes nothing; switching the
// mode previews again; the import stores what the preview showed, selects the first entry
// imported and counts what happened.
void ImportTest::previewThenImport() {
  QFETCH(bool, replace);
  QFETCH(QStringList, rows);
  QFETCH(QStringList, stored);
  QFETCH(QString, selected);
  QFETCH(QString, message);
  UiHome home({kDev, kTest});
  const QString file = writeFile(home, QStringLiteral("team.json"), kList);
  // Shared between the test and the wrapped command, so the calls can still be read here after the
  // window has made them.
  auto imports = std::make_shared<Recorder>();
  Interface ui(home, recording("import_entries", imports));
  QVERIFY(ui.startAndWait());
  QStringList filters;
  // Stands in for the system's file dialog, which a test could not answer. The lambda holds
  // filters and file by reference, so both have to outlive every use of the button.
  ui.state.setOpenFileDialog([&](const QString& filter) {
    filters.append(filter);
    return file;
  });
  QSignalSpy successes(&ui.state, &ui::AppState::successToast);
  const QByteArray before = readFile(home.dataFile(QStringLiteral("data/data.json"))).toUtf8();

  ui::Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();
  panel->selectTab(ui::Setting::kAdvancedTab);
  auto* importButton = panel->findChild<QPushButton*>(QStringLiteral("settingImport"));
  QVERIFY(importButton && importButton->isVisible());
  QCOMPARE(importButton->text(), QStringLiteral("导入"));
  QTest::mouseClick(importButton, Qt::LeftButton);
  QCOMPARE(filters.size(), 1);
  // The filter has to offer files of any name, since a hosts file often has no suffix.
  QVERIFY(filters.first().contains(QStringLiteral("(*)")));
  QVERIFY(!panel->isVisible());

  ImportDialog* dialog = dialogOf(ui);
  QVERIFY(dialog && dialog->isVisible());
  // The dialog shows at once and the preview arrives later. Its rows and the state of the confirm
  // button mean something only after this wait.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewing(), 5000);
  QCOMPARE(part<QLabel>(dialog, "importFile")->text(), QStringLiteral("文件：team.json"));
  auto* confirm = part<QPushButton>(dialog, "importConfirm");
  QCOMPARE(confirm->text(), QStringLiteral("导入"));
  QVERIFY(confirm->isEnabled());
  QVERIFY(part<QRadioButton>(dialog, "importAppend")->isChecked());
  if (replace) {
    QTest::mouseClick(part<QRadioButton>(dialog, "importReplace"), Qt::LeftButton);
    // Checked before events are processed again: while the new preview is pending, the rows of the
    // old mode cannot be confirmed under the new one.
    QVERIFY(!confirm->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewing(), 5000);
  }
  QCOMPARE(previewRows(dialog), rows);
  // Previews change nothing.
  QCOMPARE(readFile(home.dataFile(QStringLiteral("data/data.json"))).toUtf8(), before);

  QTest::mouseClick(confirm, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
  // The dialog being hidden does not yet mean that the selection has moved, so this is waited for
  // separately, before the store and the list are read.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.getActiveMenuItem().name, selected, 5000);
  QCOMPARE(storedNames(home), stored);
  QStringList shown;
  for (const ui::EntryItem& item : ui.state.treeData()) shown.append(item.name);
  QCOMPARE(shown, stored);
  // The same text is right for both modes: the selected entry, "dev (2)" or "dev", comes from the
  // first item of the list.
  QCOMPARE(ui.window.editor()->text(), QStringLiteral("10.9.9.1 dev.local\n"));
  QCOMPARE(successes.size(), 1);
  QCOMPARE(successes.first().first().toString(), message);

  // One preview per mode shown, then the import in the mode chosen.
  QList<QPair<QString, bool>> calls;
  for (const auto& call : imports->snapshot()) {
    QCOMPARE(QString::fromStdString(call["filePath"].get<std::string>()), file);
    calls.append(
        {QString::fromStdString(call["mode"].get<std::string>()), call["dryRun"].get<bool>()});
  }
  // Appending expects 2 calls, a dry run and the import. Replacing expects 3: the dry run for
  // append that opens the dialog, the one for replace after the switch, then the import.
  QList<QPair<QString, bool>> expected{{"append", true}};
  if (replace) expected.append({"replace", true});
  expected.append({replace ? "replace" : "append", false});
  QCOMPARE(calls, expected);
}

// Two files dropped at once: the first is previewed, skipped, and the second, a plain hosts file
// dropped onto the editor (which takes text drops of its own), is imported as one entry.
void ImportTest::droppedFilesArePreviewedOneAfterAnother() {
  UiHome home({kDev});
  const QString list = writeFile(home, QStringLiteral("team.json"), kList);
  const QString hosts =
      writeFile(home, QStringLiteral("office.hosts"), "# office\n10.8.0.1 intranet\n");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  const QByteArray before = readFile(home.dataFile(QStringLiteral("data/data.json"))).toUtf8();

  QVERIFY(dragAndDrop(ui.window.editor()->viewport(),
                      {QUrl::fromLocalFile(list), QUrl::fromLocalFile(hosts)}));
  ImportDialog* dialog = dialogOf(ui);
  QVERIFY(dialog && dialog->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewing(), 5000);
  QCOMPARE(part<QLabel>(dialog, "importFile")->text(),
           QStringLiteral("文件：team.json（第 1 个，共 2 个）"));
  // All four items get a row, including the one that would be skipped.
  QCOMPARE(previewRows(dialog).size(), 4);
  // The text the editor would have taken stays as it was.
  QCOMPARE(ui.window.editor()->text(), kDev.content);

  auto* cancel = part<QPushButton>(dialog, "importCancel");
  // The label follows the queue: with another file waiting the button skips only this one, and on
  // the last file it reads as a plain cancel.
  QCOMPARE(cancel->text(), QStringLiteral("跳过此文件"));
  QTest::mouseClick(cancel, Qt::LeftButton);
  QVERIFY(dialog->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewing(), 5000);
  QCOMPARE(part<QLabel>(dialog, "importFile")->text(),
           QStringLiteral("文件：office.hosts（第 2 个，共 2 个）"));
  QCOMPARE(cancel->text(), QStringLiteral("取消"));
  // A plain hosts file becomes one entry named after the file without its suffix: office.hosts
  // gives office.
  QCOMPARE(previewRows(dialog), QStringList{"add office | "});
  QCOMPARE(readFile(home.dataFile(QStringLiteral("data/data.json"))).toUtf8(), before);

  QTest::mouseClick(part<QPushButton>(dialog, "importConfirm"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.getActiveMenuItem().name, QStringLiteral("office"), 5000);
  const ui::EntryItem office = ui.state.getActiveMenuItem();
  QCOMPARE(office.content, QStringLiteral("# office\n10.8.0.1 intranet\n"));
  // An imported hosts file arrives switched off.
  QVERIFY(!office._status);
  QCOMPARE(storedNames(home), (QStringList{"dev", "office"}));
}

void ImportTest::dragsTheWindowDoesNotTake_data() {
  QTest::addColumn<QString>("kind");
  QTest::addRow("a web address") << "web";
  QTest::addRow("text without addresses") << "text";
  QTest::addRow("a file while the settings are open") << "settings";
  QTest::addRow("a file while the entry dialog is open") << "dialog";
}

void ImportTest::dragsTheWindowDoesNotTake() {
  QFETCH(QString, kind);
  UiHome home({kDev});
  const QString list = writeFile(home, QStringLiteral("team.json"), kList);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // This local file is what the settings and dialog rows drag. Other tests show the window taking
  // such a file, so here the refusal has to come from what is open.
  QList<QUrl> urls{QUrl::fromLocalFile(list)};
  QString text;
  if (kind == QLatin1String("web")) urls = {QUrl(QStringLiteral("http://127.0.0.1:9/hosts"))};
  if (kind == QLatin1String("text")) {
    urls.clear();
    // The path of a real file, but as text only: a path that is not given as an address must not
    // count as a file.
    text = list;
  }
  if (kind == QLatin1String("settings")) ui.state.onOpenSetting();
  if (kind == QLatin1String("dialog")) ui.state.onOpenHostDialog(QStringLiteral("add"));

  QVERIFY(!dragAndDrop(&ui.window, urls, text));
  // Either state will do, a dialog never made or one that is hidden. The first half also keeps the
  // second from using a null pointer.
  QVERIFY(!dialogOf(ui) || !dialogOf(ui)->isVisible());
}

// A file the command layer refuses: the preview says why and there is nothing to confirm.
void ImportTest::refusedFileOffersNoImport() {
  UiHome home({kDev});
  const QString settingsOnly =
      writeFile(home, QStringLiteral("settings.json"), R"({"config": {"theme": {}}})");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(dragAndDrop(&ui.window, {QUrl::fromLocalFile(settingsOnly)}));
  ImportDialog* dialog = dialogOf(ui);
  // The pointer was looked up once, before the wait, so retrying only waits for the preview. A
  // null one would stay null until the time runs out.
  QTRY_VERIFY_WITH_TIMEOUT(dialog && !dialog->isPreviewing(), 5000);
  auto* summary = part<QLabel>(dialog, "importSummary");
  // Only the start of the message is compared; the rest of the reason is free to change.
  QVERIFY2(summary->text().startsWith(QStringLiteral("无法导入：导入文件")),
           qPrintable(summary->text()));
  QCOMPARE(summary->property("tone").toString(), QStringLiteral("danger"));
  QVERIFY(previewRows(dialog).isEmpty());
  QVERIFY(!part<QPushButton>(dialog, "importConfirm")->isEnabled());
  // Switching the mode previews again, with the same answer.
  QTest::mouseClick(part<QRadioButton>(dialog, "importReplace"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewing(), 5000);
  QVERIFY(!part<QPushButton>(dialog, "importConfirm")->isEnabled());
  QTest::mouseClick(part<QPushButton>(dialog, "importCancel"), Qt::LeftButton);
  QVERIFY(!dialog->isVisible());
  QCOMPARE(storedNames(home), QStringList{"dev"});
}

// The entries are stored though the hosts file needed the password: the list shows them and the
// password dialog opens, as after a save.
void ImportTest::hostsFileNeedingThePasswordOpensItsDialog() {
  UiHome home({kDev});
  const QString hosts = writeFile(home, QStringLiteral("lab"), "10.7.0.1 lab.local\n");
  auto calls = std::make_shared<Recorder>();
  auto commands = default_commands();
  std::function<Outcome(const Context&, const CallArgs&)> real;
  // The real body has to be copied out before record puts the replacement in its place, because
  // the replacement calls it.
  for (const auto& command : commands) {
    if (command.name == "import_entries") real = command.body;
  }
  record(commands, "import_entries", calls, [real](const Context& context, const CallArgs& args) {
    Outcome outcome = real(context, args);
    // Only a successful real import gets the error added. Dry runs and failures pass through
    // unchanged, and a call without dryRun counts as an import.
    if (outcome && !args.values.value("dryRun", false)) {
      (*outcome)["hostsError"] = "写入hosts文件失败: Permission denied (os error 13)";
    }
    return outcome;
  });
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  QSignalSpy errors(&ui.state, &ui::AppState::errorToast);

  ui.state.onImportFiles({hosts});
  ImportDialog* dialog = dialogOf(ui);
  QTRY_VERIFY_WITH_TIMEOUT(dialog && !dialog->isPreviewing(), 5000);
  QTest::mouseClick(part<QPushButton>(dialog, "importConfirm"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.permissionDialog()->isVisible(), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.getActiveMenuItem().name, QStringLiteral("lab"), 5000);
  QVERIFY(!dialog->isVisible());
  // The hosts error leads to the password dialog alone, with no error toast beside it.
  QCOMPARE(errors.size(), 0);
  // One preview and one import: opening the password dialog must not import the entries again.
  QCOMPARE(calls->size(), std::size_t(2));
}

// The keyboard stays in the preview however far the user tabs, and reaches every control: the
// mode and the import are chosen with it.
void ImportTest::thePreviewKeepsTheKeyboard() {
  UiHome home({kDev, kTest});
  const QString file = writeFile(home, QStringLiteral("team.json"), kList);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // Starting on test makes the later selection of dev a real change, and starting in the editor
  // means the preview has to take the keyboard from a widget that uses Tab itself.
  ui.state.onChangeMenuId(kTest.id);
  ui.window.editor()->setFocus();
  QTRY_VERIFY(ui.window.editor()->hasFocus());

  ui.state.onImportFiles({file});
  ImportDialog* dialog = dialogOf(ui);
  QTRY_VERIFY_WITH_TIMEOUT(dialog && !dialog->isPreviewing(), 5000);
  const auto inside = [dialog] {
    const QWidget* focus = QApplication::focusWidget();
    return focus && dialog->isAncestorOf(focus);
  };
  QTRY_VERIFY(inside());
  QSet<QString> visited;
  // More presses than the four stops checked below, so the focus has to wrap round inside the
  // dialog instead of running off its end.
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(inside(), qPrintable(QStringLiteral("focus left after %1 keys").arg(i + 1)));
    visited.insert(QApplication::focusWidget()->objectName());
  }
  // The mode is one stop (the chosen one); the arrows move between the two.
  for (const char* name : {"importAppend", "importRows", "importCancel", "importConfirm"}) {
    QVERIFY2(visited.contains(QLatin1String(name)), name);
  }
  auto* append = part<QRadioButton>(dialog, "importAppend");
  // The limit turns a control that Tab cannot reach into a failed check instead of an endless
  // loop.
  for (int i = 0; i < 12 && QApplication::focusWidget() != append; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QTest::keyClick(append, Qt::Key_Right);
  QVERIFY(part<QRadioButton>(dialog, "importReplace")->isChecked());
  // Confirm is disabled until this preview is in, and Tab passes over disabled widgets, so the
  // walk to it has to start after the wait.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPreviewing(), 5000);
  QCOMPARE(previewRows(dialog).first(), QStringLiteral("replace dev | 替换“dev”"));
  auto* confirm = part<QPushButton>(dialog, "importConfirm");
  for (int i = 0; i < 12 && QApplication::focusWidget() != confirm; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QTest::keyClick(confirm, Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.getActiveMenuItem().name, QStringLiteral("dev"), 5000);
  QCOMPARE(storedNames(home), (QStringList{"dev", "test", "staging"}));
  // The item matched test by name and carries another id, yet the entry is found under its old id
  // with the new content: replacing keeps the id.
  QCOMPARE(ui.state.findItem(kTest.id)->content, QStringLiteral("10.9.9.2 test.local\n"));
}

QTEST_MAIN(ImportTest)
#include "import_test.moc"
