// The actions on their own: what they send, what they do with answers, and when answers drop.
#include <QDateTime>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <future>

#include "ui/editor/code_editor.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::AppState;
using ui::EntryItem;

// Drives the window's state object against real commands in a temporary home, with single commands
// swapped for stubs, recorders or gated versions where a test needs to watch or hold them. Command
// bodies run away from the test's thread and their answers come back through the event loop, so a
// test either polls with QTRY or sends a blocking call through the bridge as a barrier before it
// checks that nothing happened. Stubs must be in the command list before the Interface takes it,
// and most checks follow a completed startAndWait. Results are read from three places: the state's
// items, the recorded arguments, and the files on disk.
class AppStateTest : public QObject {
  Q_OBJECT
 private slots:
  void answersAreDroppedWhenTheAskerIsGone();
  void exportSuggestsANameAndFilterPerType_data();
  void exportSuggestsANameAndFilterPerType();
  void exportReportsFailureAndCancel();
  void aListThatIsNotAnArrayKeepsThePreviousItems();
  void nothingIsSavedWhileTheSystemItemIsSelected();
  void anEditorEditWhileNoEntryIsSelectedSavesNothing();
  void aFailedDeleteDoesNotReload();
  void dialogSaveReloadsAfterTheWriteAnswered();
  void callsReachTheBridgeInTheOrderMade();
  void firstStartKeepsTheHostsFileAsTheFirstEntry_data();
  void firstStartKeepsTheHostsFileAsTheFirstEntry();
  void aStartAfterZunWroteTheFileAddsNothing();
  void membersTheWindowDoesNotKnowSurviveItsSaves();
};

// Two calls wait behind one closed gate, and the first one's asker dies before either can be
// answered. The second call serves as the marker: once its answer is in, an answer to the first
// would have been delivered too. The flag dropped starts true and only the first callback can
// clear it.
void AppStateTest::answersAreDroppedWhenTheAskerIsGone() {
  UiHome home;
  auto gate = std::make_shared<Gate>();
  auto commands = commandsWith("get_config", [gate](const Context& c, const CallArgs&) {
    gate->wait();
    return get_config(c);
  });
  ui::BridgeClient client(std::make_unique<CommandBridge>(home.context(), std::move(commands)));
  // QVERIFY leaves the function on failure, so the gate has to open on that path too, or the
  // command would stay in its wait. Declared after client, the guard runs before client is
  // destroyed.
  const auto release = qScopeGuard([gate] { gate->open(); });
  client.bridge().call_and_wait("init_data", OrderedJson::object());

  auto* asker = new QObject;
  bool dropped = true;
  client.call("get_config", OrderedJson::object(), asker, [&](const Outcome&) { dropped = false; });
  bool answered = false;
  QObject keeper;
  client.call("get_config", OrderedJson::object(), &keeper,
              [&](const Outcome& outcome) { answered = outcome.has_value(); });
  // The gate is still closed here, so the answer cannot have arrived before the asker is gone.
  delete asker;
  gate->open();
  QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
  QVERIFY(dropped);
}

// Each row gives the type chosen in the settings, the exportType the command must receive, and the
// extension and filter the save dialog must be offered. Qt Test pairs this with the test of the
// same name without _data and runs that once per row.
void AppStateTest::exportSuggestsANameAndFilterPerType_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("sent");
  QTest::addColumn<QString>("extension");
  QTest::addColumn<QString>("filter");
  QTest::addRow("yaml") << "yaml"
                        << "yaml"
                        << ".yaml"
                        << "YAML (*.yaml *.yml)";
  QTest::addRow("json") << "json"
                        << "json"
                        << ".json"
                        << "JSON (*.json)";
  QTest::addRow("default") << "default"
                           << "default"
                           << ".txt"
                           << "Text (*.txt *.text)";
  // No choice is replaced before sending: an empty type goes out as "default".
  QTest::addRow("empty counts as default") << ""
                                           << "default"
                                           << ".txt"
                                           << "Text (*.txt *.text)";
  // Only the dialog falls back to the text defaults here; the command still receives "xml" and
  // decides for itself what to do with it.
  QTest::addRow("unknown passes unchanged") << "xml"
                                            << "xml"
                                            << ".txt"
                                            << "Text (*.txt *.text)";
}

void AppStateTest::exportSuggestsANameAndFilterPerType() {
  QFETCH(QString, type);
  QFETCH(QString, sent);
  QFETCH(QString, extension);
  QFETCH(QString, filter);
  UiHome home({kDev});
  auto exports = std::make_shared<Recorder>();
  auto commands = default_commands();
  // The stub answers null in place of the real export, so only the arguments are examined and no
  // file is expected at the target.
  record(commands, "export_config_data", exports,
         [](const Context&, const CallArgs&) { return Outcome(OrderedJson(nullptr)); });
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());

  // An unsaved choice in the settings panel counts.
  ui.state.sysConfig().advanced.exportType = type.toStdString();
  QString suggested;
  QString offered;
  const QString target = home.dataFile(QStringLiteral("out"));
  // Stands in for the file dialog. It notes what was offered and returns a path at once, which is
  // why suggested and offered can be compared right after onExportConfig without waiting.
  ui.state.setSaveFileDialog([&](const QString& name, const QString& f) {
    suggested = name;
    offered = f;
    return target;
  });
  ui.state.onExportConfig();
  // The date is today's in UTC, whatever the local zone says.
  const QString date = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
  // For the yaml row this is "zun-backup-", today's UTC date in ISO form, then ".yaml".
  QCOMPARE(suggested, QStringLiteral("zun-backup-") + date + extension);
  QCOMPARE(offered, filter);
  QTRY_COMPARE_WITH_TIMEOUT(exports->size(), std::size_t(1), 5000);
  const auto call = exports->snapshot().front();
  QCOMPARE(QString::fromStdString(call["filePath"].get<std::string>()), target);
  QCOMPARE(QString::fromStdString(call["exportType"].get<std::string>()), sent);
}

void AppStateTest::exportReportsFailureAndCancel() {
  UiHome home({kDev});
  Interface ui(home, commandsWith("export_config_data", [](const Context&, const CallArgs&) {
                 return Outcome(fail("写入文件失败: disk full"));
               }));
  QVERIFY(ui.startAndWait());
  QSignalSpy errors(&ui.state, &AppState::errorToast);
  QSignalSpy successes(&ui.state, &AppState::successToast);

  // An empty path is how the dialog reports a cancel. The finished callback must still run, and
  // before onExportConfig returns, since nothing here waits for it.
  ui.state.setSaveFileDialog([](const QString&, const QString&) { return QString(); });
  bool finished = false;
  ui.state.onExportConfig([&](bool) { finished = true; });
  QVERIFY(finished);
  // A cancel is neither a success nor a failure, so no toast of either kind may appear.
  QCOMPARE(errors.size() + successes.size(), 0);

  ui.state.setSaveFileDialog(
      [&](const QString&, const QString&) { return home.dataFile(QStringLiteral("out.txt")); });
  ui.state.onExportConfig();
  QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
  // The toast is the action's own prefix followed by the command's message unchanged, so the
  // reason reaches the user.
  QCOMPARE(errors.front().front().toString(), QStringLiteral("导出失败: 写入文件失败: disk full"));
  QCOMPARE(successes.size(), 0);
}

void AppStateTest::aListThatIsNotAnArrayKeepsThePreviousItems() {
  UiHome home({kDev});
  // Atomic because the test's thread sets it while the command body reads it on another. Shared
  // ownership keeps it alive as long as the command holds it.
  auto broken = std::make_shared<std::atomic<bool>>(false);
  auto commands = default_commands();
  for (auto& command : commands) {
    if (command.name != "get_data_json") continue;
    auto real = command.body;
    // Wraps the real command so that the start loads a normal list and only later calls break. The
    // broken answer is a successful one whose value is a JSON string: the text looks like an
    // object but is not parsed.
    command.body = [broken, real](const Context& c, const CallArgs& a) {
      return *broken ? Outcome(OrderedJson("{\"id\":1}")) : real(c, a);
    };
  }
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  QCOMPARE(ui.state.treeData().size(), 1);

  *broken = true;
  // Starts true, so the false checked below can only come from the callback; done tells that the
  // callback ran at all.
  bool ok = true;
  bool done = false;
  ui.state.onGetTreeData([&](bool result) {
    ok = result;
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
  QVERIFY(!ok);
  QCOMPARE(ui.state.treeData().size(), 1);
}

void AppStateTest::nothingIsSavedWhileTheSystemItemIsSelected() {
  UiHome home({kDev});
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());

  ui.state.onChangeMenuId(AppState::ROOT_ID);
  ui.state.onUpdateEditorContent(QStringLiteral("1.2.3.4 nope"));
  ui.state.onChangeMenuId(QStringLiteral("no-such-id"));
  ui.state.onUpdateEditorContent(QStringLiteral("1.2.3.4 nope"));
  // A barrier: commands run in the order sent, so when this delete of an id not in the list has
  // answered, a write sent earlier would already be recorded.
  ui.client.bridge().call_and_wait("delete_data_json_cmd", OrderedJson{{"id", "none"}});
  QCOMPARE(writes->size(), std::size_t(0));
  QCOMPARE(ui.state.findItem(kDev.id)->content, kDev.content);
}

// The window's own path: the editor reports an edit while the system item, or no entry, is
// selected. Nothing is saved and no entry takes the text.
void AppStateTest::anEditorEditWhileNoEntryIsSelectedSavesNothing() {
  UiHome home({kDev});
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());

  for (const QString& id : {AppState::ROOT_ID, QStringLiteral("no-such-id")}) {
    ui.state.onChangeMenuId(id);
    ui.window.editor()->setText(QStringLiteral("1.2.3.4 nope"));
    // Replacing the text by code does not count as a user's edit, so the signal is emitted by hand
    // to take the path that typing takes.
    emit ui.window.editor()->edited();
  }
  ui.client.bridge().call_and_wait("delete_data_json_cmd", OrderedJson{{"id", "none"}});
  QCoreApplication::processEvents();
  QCOMPARE(writes->size(), std::size_t(0));
  QCOMPARE(ui.state.findItem(kDev.id)->content, kDev.content);
  QVERIFY(
      readFile(home.dataFile(QStringLiteral("data/data.json"))).contains("127.0.0.1 dev.local"));
  QVERIFY(!readFile(home.dataFile(QStringLiteral("data/data.json"))).contains("nope"));
}

void AppStateTest::aFailedDeleteDoesNotReload() {
  UiHome home({kDev});
  auto lists = std::make_shared<Recorder>();
  // Fails each delete, including the barrier below. That is harmless there, because only the
  // barrier's completion matters and its outcome is ignored.
  auto commands = commandsWith("delete_data_json_cmd", [](const Context&, const CallArgs&) {
    return Outcome(fail("删除失败"));
  });
  record(commands, "get_data_json", lists);
  Interface ui(home, std::move(commands));
  QVERIFY(ui.startAndWait());
  // The start itself loads the list once; this is the baseline the later count is held against.
  QCOMPARE(lists->size(), std::size_t(1));
  QSignalSpy toasts(&ui.state, &AppState::successToast);
  QSignalSpy errors(&ui.state, &AppState::errorToast);

  ui.state.onDeleteItem(kDev.id);
  ui.client.bridge().call_and_wait("delete_data_json_cmd", OrderedJson{{"id", "barrier"}});
  // The barrier proves the command has run, but its answer still has to pass through the event
  // loop before a reload or a toast could follow.
  QCoreApplication::processEvents();
  QCOMPARE(lists->size(), std::size_t(1));
  QCOMPARE(toasts.size() + errors.size(), 0);
  QCOMPARE(ui.state.treeData().size(), 1);
}

void AppStateTest::dialogSaveReloadsAfterTheWriteAnswered() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  EntryItem added{"7c1f0a5e-2222-4b4b-9c9c-000000000009", "new", "", "off", false};
  // The confirm is called from inside the write's answer, so the reload it starts finds the new
  // entry already stored. Called earlier, it could read the list without it.
  ui.state.onChangeMenuStatus(added,
                              [&](const Outcome&) { ui.state.onSaveHostsDialogConfirm(added.id); });
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.menuId(), added.id, 5000);
  // Checked without waiting: by the time the new id is selected, the reloaded list must already be
  // in place.
  QCOMPARE(ui.state.treeData().size(), 2);
  QCOMPARE(ui.state.treeData().last().name, QStringLiteral("new"));
}

// A call whose arguments are still being made on the helper thread holds back the calls made
// after it, and the bridge handed out by the client has every one of them.
void AppStateTest::callsReachTheBridgeInTheOrderMade() {
  UiHome home({kDev});
  auto writes = std::make_shared<Recorder>();
  Interface ui(home, recording("write_data_json", writes));
  QVERIFY(ui.startAndWait());
  const auto entry = [](const char* id, const char* name) {
    return OrderedJson{
        {"data", {{"id", id}, {"name", name}, {"content", "1.1.1.1 x"}, {"status", "on"}}}};
  };
  Gate gate;
  QStringList answered;
  // This maker blocks until the gate opens, while the second call has its arguments ready at once.
  // Without ordering in the client, "second" would reach the bridge first.
  ui.client.callWith(
      "write_data_json",
      [&gate, entry] {
        gate.wait();
        return entry("7c1f0a5e-2222-4b4b-9c9c-00000000000a", "first");
      },
      &ui.state, [&](const Outcome&) { answered << QStringLiteral("first"); });
  ui.client.call("write_data_json", entry("7c1f0a5e-2222-4b4b-9c9c-00000000000b", "second"),
                 &ui.state, [&](const Outcome&) { answered << QStringLiteral("second"); });
  gate.open();
  // Runs behind both writes, so the recorder is complete when it returns. The answers need the
  // event loop as well, hence the polling for them below.
  ui.client.bridge().call_and_wait("delete_data_json_cmd", OrderedJson{{"id", "none"}});

  std::vector<std::string> names;
  for (const auto& call : writes->snapshot()) names.push_back(call["data"]["name"]);
  QCOMPARE(names, (std::vector<std::string>{"first", "second"}));
  QTRY_COMPARE_WITH_TIMEOUT(answered, (QStringList{"first", "second"}), 5000);
}

// The kept entry is named in the language of the stored settings, so that language has to be set
// before the window starts.
void AppStateTest::firstStartKeepsTheHostsFileAsTheFirstEntry_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("name");
  QTest::newRow("zh-CN") << QStringLiteral("zh-CN") << QStringLiteral("系统原有配置");
  QTest::newRow("en-US") << QStringLiteral("en-US") << QStringLiteral("Original hosts");
}

// A new user's first save must not take localhost and the machine's own name out of the file.
void AppStateTest::firstStartKeepsTheHostsFileAsTheFirstEntry() {
  QFETCH(QString, language);
  QFETCH(QString, name);
  const QByteArray machine = "127.0.0.1 localhost\n127.0.1.1 box\n";
  UiHome home;
  home.writeHosts(machine);
  home.seed({});
  home.setTheme(language.toStdString(), "light", "#667eea");
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // Polled because the entry may appear only after the start has finished.
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.treeData().size(), qsizetype(1), 5000);
  const EntryItem kept = ui.state.treeData().first();
  QCOMPARE(kept.name, name);
  QCOMPARE(kept.content, QString::fromUtf8(machine));
  QVERIFY(kept._status);
  // Keeping the lines as an entry must leave the hosts file exactly as it was.
  QCOMPARE(home.hostsText(), QString::fromUtf8(machine));

  // What the user adds comes after it, and the machine's lines stay.
  bool answered = false;
  ui.state.onChangeMenuStatus(kDev, [&](const Outcome& outcome) { answered = bool(outcome); });
  QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
  // Contents of switched-on entries are joined with a newline. The machine's text already ends in
  // one, so a blank line separates the two, and nothing follows the last entry.
  QCOMPARE(home.hostsText(), QString::fromUtf8(machine) + QStringLiteral("\n127.0.0.1 dev.local"));
}

// Once ZUN has written the hosts file, an empty list is the user's choice and stays empty.
void AppStateTest::aStartAfterZunWroteTheFileAddsNothing() {
  UiHome home({kDev});
  CommandBridge bridge(home.context());
  // Deleting the only entry before a window exists makes the command layer write the hosts file,
  // now empty. That earlier write is what separates this start from a new user's.
  QVERIFY(bridge.call_and_wait("delete_data_json_cmd", OrderedJson{{"id", kDev.id.toStdString()}}));
  QCOMPARE(home.hostsText(), QString());
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(ui.state.treeData().isEmpty());
  QCOMPARE(home.hostsText(), QString());
}

// A group, a remote entry's address or anything a later release adds rides through every save the
// window makes: typing, the switch and the entry dialog.
void AppStateTest::membersTheWindowDoesNotKnowSurviveItsSaves() {
  UiHome home({});
  {
    // Stores the entry through a bridge of its own, scoped so that it is gone before the window
    // opens the same home.
    CommandBridge bridge(home.context());
    OrderedJson data{{"id", kDev.id.toStdString()},
                     {"name", "dev"},
                     {"content", "127.0.0.1 a"},
                     {"status", "on"},
                     {"group", "env"},
                     {"note", {{"k", OrderedJson::array({1, 2})}}}};
    QVERIFY(bridge.call_and_wait("write_data_json", OrderedJson{{"data", data}}));
  }
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onChangeMenuId(kDev.id);
  // Reads the file afresh on each call, so the checks see what was saved and not what the window
  // holds in memory.
  auto storedEntry = [&] {
    const QString bytes = readFile(home.dataFile(QStringLiteral("data/data.json")));
    return Json::parse(bytes.toStdString()).at(0);
  };
  // A lost member falls back to "" or null and fails the comparison. The nested note is compared
  // whole, so a partly copied value fails too.
  auto extrasKept = [&] {
    const Json entry = storedEntry();
    return entry.value("group", "") == "env" &&
           entry.value("note", Json()) == Json::parse(R"({"k":[1,2]})");
  };

  ui.window.editor()->setText(QStringLiteral("127.0.0.1 typed"));
  emit ui.window.editor()->edited();
  QTRY_VERIFY_WITH_TIMEOUT(storedEntry().value("content", "") == "127.0.0.1 typed", 5000);
  QVERIFY(extrasKept());

  // A copy, so changing it leaves the state's own item alone until the action handles it.
  EntryItem item = *ui.state.findItem(kDev.id);
  item._status = false;
  bool answered = false;
  ui.state.onChangeMenuStatus(item, [&](const Outcome&) { answered = true; });
  QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
  // Read without polling: the write is on disk by the time its answer arrives. The cleared _status
  // is stored as "off".
  QCOMPARE(storedEntry().value("status", ""), std::string("off"));
  QVERIFY(extrasKept());
}

QTEST_MAIN(AppStateTest)
#include "app_state_test.moc"
