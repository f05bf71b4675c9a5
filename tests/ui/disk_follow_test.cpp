// The window shows what is on disk: the hosts file and config.json as they change, a store that
// cannot be read said once, a hosts file left behind by a cancelled password dialog; repeated
// failures as one message; the first start's language and the command layer's phrases in English.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdio>

#include "ui/editor/code_editor.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/state/error_text.h"
#include "ui/state/i18n.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/toast.h"
#include "ui/window/header.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::AppState;
using ui::EntryItem;

namespace {

const EntryItem kDev{"0d5c8a3e-2222-4a4a-8b8b-000000000001", "dev", "127.0.0.1 dev.local", "on",
                     true};
const EntryItem kTest{"0d5c8a3e-2222-4a4a-8b8b-000000000002", "test", "10.0.0.2 test.local", "off",
                      false};

QString storePath(const UiHome& home) {
  return home.dataFile(QStringLiteral("data/data.json"));
}

QString configPath(const UiHome& home) {
  return home.dataFile(QStringLiteral("config/config.json"));
}

// The real command, failing with `error` while `refusing` holds.
std::vector<CommandSpec> refusedWhile(const std::string& name,
                                      std::shared_ptr<std::atomic<bool>> refusing,
                                      std::shared_ptr<Recorder> calls,
                                      std::string error = "Permission denied") {
  auto commands = default_commands();
  for (auto& command : commands) {
    if (command.name != name) continue;
    command.body = [refusing, error, real = command.body](const Context& context,
                                                          const CallArgs& args) {
      if (*refusing) return Outcome(fail(error));
      return real(context, args);
    };
  }
  record(commands, name, calls);
  return commands;
}

OrderedJson storedConfig(const UiHome& home) {
  return OrderedJson::parse(readFile(configPath(home)).toStdString());
}

void writeConfig(const UiHome& home, const OrderedJson& config) {
  // Replaced by renaming, as editors and the command layer do.
  const QString staged = configPath(home) + QStringLiteral(".new");
  QFile file(staged);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray::fromStdString(config.dump(2)));
  file.close();
  QVERIFY(::rename(QFile::encodeName(staged).constData(),
                   QFile::encodeName(configPath(home)).constData()) == 0);
}

}  // namespace

class DiskFollowTest : public QObject {
  Q_OBJECT
 private slots:
  void theSameMessageAgainReplacesTheOneOnShow();
  void theSystemViewFollowsWritesAndOutsideChanges();
  void aStoreThatBecomesUnreadableIsSaidOnceAndTypingWaitsForIt();
  void aCancelledPasswordLeavesAMarkUntilAWriteSucceeds();
  void outsideSettingsAreFollowedAndNeverWrittenBack();
  void firstStartOnADesktopThatIsNotChineseIsEnglish_data();
  void firstStartOnADesktopThatIsNotChineseIsEnglish();
  void fixedPhrasesAreShownInEnglish_data();
  void fixedPhrasesAreShownInEnglish();
};

void DiskFollowTest::theSameMessageAgainReplacesTheOneOnShow() {
  QWidget window;
  window.resize(800, 600);
  ui::ToastHost host(&window);
  using Kind = ui::ToastHost::Kind;
  for (int i = 0; i < 11; ++i) host.showToast(Kind::Error, QStringLiteral("写入失败"));
  QCOMPARE(host.texts(), QStringList{QStringLiteral("写入失败")});
  // Another text, or the same text of another kind, is a message of its own.
  host.showToast(Kind::Error, QStringLiteral("另一个错误"));
  host.showToast(Kind::Warning, QStringLiteral("写入失败"));
  host.showToast(Kind::Error, QStringLiteral("写入失败"));
  QCOMPARE(host.texts(), (QStringList{QStringLiteral("写入失败"), QStringLiteral("另一个错误"),
                                      QStringLiteral("写入失败")}));
}

void DiskFollowTest::theSystemViewFollowsWritesAndOutsideChanges() {
  UiHome home;
  home.seed({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onChangeMenuId(AppState::ROOT_ID);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), home.hostsText(), 5000);
  QVERIFY(!home.hostsText().contains(kTest.content));

  // A switch writes the hosts file: the view shows the new text without another click.
  QTest::mouseClick(ui.window.sidebar()->rowFor(kTest.id)->toggle(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(home.hostsText().contains(kTest.content), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), home.hostsText(), 5000);

  // Another program rewrites it in place.
  home.writeHosts("10.9.9.9 by.hand.test\n");
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), QStringLiteral("10.9.9.9 by.hand.test\n"),
                            5000);
  // ... or replaces it by renaming.
  const QString staged = home.hostsPath() + QStringLiteral(".new");
  {
    QFile file(staged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("10.8.8.8 renamed.test\n");
  }
  QVERIFY(::rename(QFile::encodeName(staged).constData(),
                   QFile::encodeName(home.hostsPath()).constData()) == 0);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), QStringLiteral("10.8.8.8 renamed.test\n"),
                            5000);
  // An entry on show keeps its own text.
  ui.state.onChangeMenuId(kDev.id);
  home.writeHosts("10.7.7.7 later.test\n");
  QTest::qWait(600);
  QCOMPARE(ui.window.editor()->text(), kDev.content);
}

void DiskFollowTest::aStoreThatBecomesUnreadableIsSaidOnceAndTypingWaitsForIt() {
  UiHome home;
  home.seed({kDev});
  const QByteArray good = readFile(storePath(home)).toUtf8();
  // The saves fail as they do where the unreadable store cannot even be copied aside.
  auto refusing = std::make_shared<std::atomic<bool>>(false);
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, refusedWhile("write_data_json", refusing, writes,
                                  "备份无法读取的data.json失败: Permission denied (os error 13)"));
  QVERIFY(ui.startAndWait());
  QSignalSpy found(&ui.state, &AppState::storeUnreadable);

  // Another program leaves text in the store that is not a list.
  {
    QFile file(storePath(home));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[{\"id\":");
  }
  QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts().size(), 1, 5000);
  QVERIFY2(ui.window.toasts()->texts().first().contains(storePath(home)),
           qPrintable(ui.window.toasts()->texts().first()));

  // Typing says nothing more, and the text stays in the editor.
  *refusing = true;
  ui.window.editor()->setFocus();
  QTest::keyClick(ui.window.editor(), Qt::Key_End, Qt::ControlModifier);
  QSignalSpy told(&ui.state, &AppState::errorToast);
  for (const char* key : {"a", "b", "c", "d"}) {
    QTest::keyClicks(ui.window.editor(), key);
    QTest::qWait(50);
  }
  QTRY_VERIFY_WITH_TIMEOUT(writes->size() >= 1, 5000);
  QTest::qWait(800);
  QVERIFY(!ui.window.permissionDialog()->isOpen());
  QCOMPARE(told.size(), 0);
  QCOMPARE(ui.window.toasts()->texts().size(), 1);
  QCOMPARE(ui.window.editor()->text(), kDev.content + "abcd");

  // The store can be read and written again: what was typed is saved.
  *refusing = false;
  {
    QFile file(storePath(home));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(good);
  }
  QTRY_COMPARE_WITH_TIMEOUT(home.hostsText(), kDev.content + "abcd", 5000);
  QVERIFY(readFile(storePath(home)).contains(QStringLiteral("dev.localabcd")));
  QCOMPARE(told.size(), 0);
}

void DiskFollowTest::aCancelledPasswordLeavesAMarkUntilAWriteSucceeds() {
  UiHome home;
  home.seed({kDev, kTest});
  auto refusing = std::make_shared<std::atomic<bool>>(true);
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, refusedWhile("write_data_json", refusing, writes));
  QVERIFY(ui.startAndWait());
  QPushButton* mark =
      ui.window.header()->findChild<QPushButton*>(QStringLiteral("hostsBehindMark"));
  QVERIFY(mark);
  QVERIFY(!mark->isVisible());

  QTest::mouseClick(ui.window.sidebar()->rowFor(kTest.id)->toggle(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.permissionDialog()->isOpen(), 5000);
  QVERIFY(!mark->isVisible());
  QTest::mouseClick(ui.window.permissionDialog()->cancelButton(), Qt::LeftButton);
  QVERIFY(!ui.window.permissionDialog()->isOpen());
  QVERIFY(mark->isVisible());
  QVERIFY(!mark->toolTip().isEmpty());
  QCOMPARE(mark->text(), QStringLiteral("hosts文件未更新"));

  // A click retries the write; refused again, the dialog asks again and the mark stays.
  const std::size_t before = writes->size();
  QTest::mouseClick(mark, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.permissionDialog()->isOpen(), 5000);
  QCOMPARE(writes->size(), before + 1);
  QCOMPARE(writes->snapshot().back()["data"]["id"].get<std::string>(), kTest.id.toStdString());
  QTest::mouseClick(ui.window.permissionDialog()->cancelButton(), Qt::LeftButton);
  QVERIFY(mark->isVisible());

  // Once the write succeeds the mark goes, and the hosts file holds the entry.
  *refusing = false;
  QTest::mouseClick(mark, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!mark->isVisible(), 5000);
  QVERIFY(home.hostsText().contains(kTest.content));
  QVERIFY(!ui.window.permissionDialog()->isOpen());
}

void DiskFollowTest::outsideSettingsAreFollowedAndNeverWrittenBack() {
  UiHome home;
  home.seed({kDev});
  home.setTheme("zh-CN", "light", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(!ui.window.currentPalette().dark);

  // Another program (zunctl, another window) changes the settings: the window follows.
  OrderedJson config = storedConfig(home);
  config["theme"]["theme"] = "dark";
  writeConfig(home, config);
  QTRY_VERIFY_WITH_TIMEOUT(ui.window.currentPalette().dark, 5000);
  QCOMPARE(ui.state.theme(), QStringLiteral("dark"));

  // With the drawer open, the user switches duplicate removal on; meanwhile the accent changes
  // elsewhere. The save keeps both: the user's edit over the settings as they now stand.
  ui::Setting* panel = ui.window.setting();
  ui.state.onOpenSetting();
  panel->removeDuplicatesSwitch()->click();
  config = storedConfig(home);
  config["theme"]["themeColor"] = "#f56c6c";
  config["advanced"]["exportType"] = "yaml";
  writeConfig(home, config);
  QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(ui.state.sysConfig().advanced.exportType),
                            QStringLiteral("yaml"), 5000);
  // The field shows the new value; the user's edit stays.
  QCOMPARE(panel->exportTypeBox()->currentData().toString(), QStringLiteral("yaml"));
  QVERIFY(ui.state.sysConfig().advanced.removeDuplicates);
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  const OrderedJson saved = storedConfig(home);
  QCOMPARE(saved["theme"]["themeColor"].get<std::string>(), std::string("#f56c6c"));
  QCOMPARE(saved["theme"]["theme"].get<std::string>(), std::string("dark"));
  QCOMPARE(saved["advanced"]["exportType"].get<std::string>(), std::string("yaml"));
  QVERIFY(saved["advanced"]["removeDuplicates"].get<bool>());

  // A change that lands just before the save (not yet seen by the window) is kept too.
  ui.state.onOpenSetting();
  panel->removeDuplicatesSwitch()->click();
  config = storedConfig(home);
  config["theme"]["themeColor"] = "#67c23a";
  writeConfig(home, config);
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
  QCOMPARE(storedConfig(home)["theme"]["themeColor"].get<std::string>(), std::string("#67c23a"));
  QVERIFY(!storedConfig(home)["advanced"]["removeDuplicates"].get<bool>());
}

void DiskFollowTest::firstStartOnADesktopThatIsNotChineseIsEnglish_data() {
  QTest::addColumn<QLocale>("desktop");
  QTest::addColumn<QString>("language");
  QTest::addRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "en-US";
  QTest::addRow("German") << QLocale(QLocale::German, QLocale::Germany) << "en-US";
  QTest::addRow("C") << QLocale::c() << "en-US";
  QTest::addRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China) << "zh-CN";
  QTest::addRow("Chinese, Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "zh-CN";
}

void DiskFollowTest::firstStartOnADesktopThatIsNotChineseIsEnglish() {
  QFETCH(QLocale, desktop);
  QFETCH(QString, language);
  UiHome home;
  QVERIFY(!QFile::exists(configPath(home)));
  auto updates = std::make_shared<Recorder>();
  {
    Interface ui(home, recording("update_config", updates));
    ui.state.setSystemLocale(desktop);
    QVERIFY(ui.startAndWait());
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromStdString(storedConfig(home)["theme"]["language"].get<std::string>()),
        language, 5000);
    QCOMPARE(ui.state.language(), language);
    QCOMPARE(QString::fromUtf8(ui::interfaceLanguage().code), language);
    QCOMPARE(updates->size(), std::size_t(language == QLatin1String("en-US") ? 1 : 0));
    // The first entry is named in the language the window speaks.
    QCOMPARE(ui.state.treeData().size(), 1);
    QCOMPARE(ui.state.treeData().first().name, language == QLatin1String("en-US")
                                                   ? QStringLiteral("Original hosts")
                                                   : QStringLiteral("系统原有配置"));
  }
  // Never again: a later start, even after the user chose Chinese, keeps what is stored.
  OrderedJson config = storedConfig(home);
  config["theme"]["language"] = "zh-CN";
  writeConfig(home, config);
  const std::size_t before = updates->size();
  Interface again(home, recording("update_config", updates));
  again.state.setSystemLocale(desktop);
  QVERIFY(again.startAndWait());
  QTest::qWait(300);
  QCOMPARE(updates->size(), before);
  QCOMPARE(again.state.language(), QStringLiteral("zh-CN"));
}

void DiskFollowTest::fixedPhrasesAreShownInEnglish_data() {
  QTest::addColumn<QString>("error");
  QTest::addColumn<QString>("english");
  QTest::addRow("settings")
      << "写入配置失败: No space left on device (os error 28)"
      << "Could not write the settings: No space left on device (os error 28)";
  QTest::addRow("path inside")
      << "无法读取data.json: Is a directory (os error 21) - 路径: /h/.zun/data/data.json"
      << "Could not read data.json: Is a directory (os error 21) - path: /h/.zun/data/data.json";
  QTest::addRow("longer phrase first")
      << "无法读取data.json，未写入hosts文件: 坏了"
      << "Could not read data.json, so the hosts file was not written: 坏了";
  QTest::addRow("no such entry") << "未找到ID为 abc 的数据"
                                 << "No entry has the ID abc";
  QTest::addRow("the system's own words") << "Permission denied"
                                          << "Permission denied";
}

void DiskFollowTest::fixedPhrasesAreShownInEnglish() {
  QFETCH(QString, error);
  QFETCH(QString, english);
  ui::applyInterfaceLanguage(QStringLiteral("en-US"));
  QCOMPARE(ui::shownError(error), english);
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  QCOMPARE(ui::shownError(error), error);
}

QTEST_MAIN(DiskFollowTest)
#include "disk_follow_test.moc"
