// Remote entries in the window: the dialog that makes them, the bar above their text, refreshing
// now and in the background. Lists come from a server the test starts on 127.0.0.1.
#include <QDateTime>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

#include "core/system_hosts.h"
#include "loopback_server.h"
#include "ui/editor/code_editor.h"
#include "ui/editor/remote_bar.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/remote_fields.h"
#include "ui/widgets/toast.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::EntryItem;

namespace {

// The second list is the first plus one line, so "build.example" shows that either list arrived
// and "wiki.example" that the longer one did.
const QString kListA = QStringLiteral("# team\n10.0.0.1 build.example\n");
const QString kListB = QStringLiteral("# team\n10.0.0.1 build.example\n10.0.0.2 wiki.example\n");
const EntryItem kLocal{"0d5c8a3e-2222-4a4a-8b8b-000000000001", "dev", "127.0.0.1 dev.local", "on",
                       true};
const char* kRemoteId = "0d5c8a3e-2222-4a4a-8b8b-000000000002";

// Both lists carry the same ETag, so the tests tell the answers apart by their text and not by
// this header. The status stays at the default of HttpResponse.
HttpResponse listAnswer(const QString& text) {
  HttpResponse response;
  response.body = text.toStdString();
  response.headers = {{"Content-Type", "text/plain"}, {"ETag", "\"v1\""}};
  return response;
}

// A remote entry as stored, with the members given beside the usual ones.
OrderedJson remoteEntry(const std::string& url, bool on, OrderedJson members = {}) {
  // These defaults describe an entry that was never fetched: an hourly interval, but no
  // "lastRefresh", which makes it due as soon as the list has loaded.
  OrderedJson entry{{"id", kRemoteId},
                    {"name", "team"},
                    {"content", "10.9.9.9 old.example\n"},
                    {"status", on ? "on" : "off"},
                    {"url", url},
                    {"refreshSeconds", 3600}};
  // Given members replace the defaults of the same name: {"refreshSeconds", 0} turns the 3600
  // above into 0. Without the argument, members is a JSON null, which update() would reject with
  // an exception, hence the test for an object.
  if (members.is_object()) entry.update(members);
  return entry;
}

// Writes the entries through the command layer, one call each and in the order given. Tests call
// it before they build the Interface, so that the window finds the entries when it starts. Results
// are not checked here; an entry that was not stored shows up in the test's own comparisons.
void store(const UiHome& home, const std::vector<OrderedJson>& entries) {
  CommandBridge bridge(home.context());
  bridge.call_and_wait("init_data", OrderedJson::object());
  for (const OrderedJson& entry : entries) {
    bridge.call_and_wait("write_data_json", OrderedJson{{"data", entry}});
  }
}

// The stored entry with this id (or, failing that, name), or null.
Json stored(const UiHome& home, const QString& idOrName) {
  // The file is read again on each call, so a QTRY macro around this function polls the disk. Text
  // that does not parse, or is not an array, gives null, and the poll just tries again.
  const auto entries = parse_json(readFile(home.dataFile("data/data.json")).toStdString());
  if (!entries || !entries->is_array()) return nullptr;
  for (const Json& entry : *entries) {
    const std::string key = idOrName.toStdString();
    // Either member may match, and the first match in file order is returned. The name is needed
    // for an entry made in the dialog, because its id is not known to the test beforehand.
    if (entry.value("id", std::string()) == key || entry.value("name", std::string()) == key) {
      return entry;
    }
  }
  return nullptr;
}

QString member(const UiHome& home, const QString& idOrName, const char* key) {
  const Json entry = stored(home, idOrName);
  if (!entry.is_object() || !entry.contains(key)) return QStringLiteral("<none>");
  const Json& value = entry[key];
  return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// A row that is not in the sidebar gives the same empty list as a row without marks, so the tests
// can poll before the row exists.
QList<ui::RowMark> marks(Interface& ui, const QString& id) {
  ui::SidebarRow* row = ui.window.findChild<ui::Sidebar*>()->rowFor(id);
  return row ? row->marks() : QList<ui::RowMark>{};
}

// Comparing the result with a list of one glyph also proves that there is exactly one mark, so
// marks(...)[0] has an element to read afterwards.
QStringList glyphs(Interface& ui, const QString& id) {
  QStringList names;
  for (const ui::RowMark& mark : marks(ui, id)) names.append(mark.glyph);
  return names;
}

}  // namespace

// Qt Test runs the slots in the order declared, with initTestCase first, and runs
// addressesTheDialogTakes once for each row of its _data slot. Each window test builds its own
// home, server and window. What they share is the process: its environment and the global
// hosts_write_test_hooks, which the test that changes it must put back.
class RemoteEntriesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void addressesTheDialogTakes_data();
  void addressesTheDialogTakes();
  void dialogMakesARemoteEntryAndFetchesIt();
  void dialogChangesTheAddressAndInterval();
  void barShowsTheAddressTheTimeAndTheLastError();
  void refreshNowShowsTheNewText();
  void backgroundRefreshMarksAFailedRowWithoutToasts();
  void aTextThatCannotReachTheHostsFileWaitsForTheNextWrite();
  void savesAfterARefreshKeepItsTextAndBookkeeping();
  void aNewAddressIsStoredAtOnceAndItsTextWaitsForIt();
};

void RemoteEntriesTest::initTestCase() {
  // Nothing may leave this machine, whatever the environment says.
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    qunsetenv(name);
  }
}

void RemoteEntriesTest::addressesTheDialogTakes_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<bool>("taken");
  QTest::addRow("http") << "http://127.0.0.1:8080/hosts.txt" << true;
  QTest::addRow("https, upper-case scheme") << "HTTPS://lists.example/hosts" << true;
  QTest::addRow("file") << "file:///srv/lists/hosts" << true;
  // Blanks at the ends are accepted but one inside the address is not, as the last row shows, so
  // the check must trim rather than remove every blank.
  QTest::addRow("blanks around") << "  http://127.0.0.1/hosts  " << true;
  QTest::addRow("empty") << "   " << false;
  QTest::addRow("ftp") << "ftp://127.0.0.1/hosts" << false;
  QTest::addRow("no scheme") << "lists.example/hosts" << false;
  // Three slashes leave the host empty, which is refused for http; the "file" row has the same
  // form and is taken, since there the part after the slashes is the path.
  QTest::addRow("no host") << "http:///hosts" << false;
  QTest::addRow("file without a path") << "file://" << false;
  QTest::addRow("a blank inside") << "http://127.0.0.1/ho sts" << false;
}

void RemoteEntriesTest::addressesTheDialogTakes() {
  QFETCH(QString, url);
  QFETCH(bool, taken);
  // An empty problem text means that the address is taken. Only its presence is compared, so the
  // wording may change freely.
  QCOMPARE(ui::remoteUrlProblem(url).isEmpty(), taken);
}

void RemoteEntriesTest::dialogMakesARemoteEntryAndFetchesIt() {
  UiHome home({kLocal});
  LoopbackServer server([](const HttpRequest&) { return listAnswer(kListA); });
  Interface ui(home);
  // The spy is connected before the start, so the count of one further down covers the whole test,
  // and a second toast from a background fetch would fail it.
  QSignalSpy successes(&ui.state, &ui::AppState::successToast);
  QVERIFY(ui.startAndWait());

  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.hostDialog();
  QVERIFY(dialog->isOpen());
  auto* fields = dialog->remoteFields();
  QVERIFY(!fields->isVisible());
  QTest::mouseClick(dialog->findChild<QRadioButton*>(QStringLiteral("remoteChoice")),
                    Qt::LeftButton);
  QVERIFY(fields->isVisible());
  // Inside the window, below its header.
  QVERIFY(ui.window.rect().contains(dialog->card()->geometry()));
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle")), "ads");
  QVERIFY(!dialog->saveButton()->isEnabled());  // no address yet

  // This address is refused only when Save is clicked. An empty field disables the button, while a
  // filled one enables it whatever its scheme, so the error label is what proves that the click
  // was handled.
  QTest::keyClicks(fields->urlField(), "ftp://127.0.0.1/list");
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  QVERIFY(dialog->isOpen());
  QVERIFY(fields->errorLabel()->isVisible());
  QVERIFY(stored(home, QStringLiteral("ads")).is_null());

  const QString url = QString::fromStdString(server.url("/hosts.txt"));
  // The error must go as soon as the text changes, before the next attempt to save.
  fields->urlField()->setText(url);
  QVERIFY(!fields->errorLabel()->isVisible());
  // The interval is found by its seconds, 300 for five minutes, so the test depends neither on the
  // order of the choices nor on the language of their labels. findData() gives -1 for a value that
  // is not offered, which would clear the selection.
  fields->intervalBox()->setCurrentIndex(fields->intervalBox()->findData(300));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isOpen(), 5000);

  // Stored with its address and interval, and fetched at once.
  QTRY_COMPARE_WITH_TIMEOUT(member(home, "ads", "content"), kListA, 10000);
  QCOMPARE(member(home, "ads", "url"), url);
  QCOMPARE(member(home, "ads", "refreshSeconds"), QStringLiteral("300"));
  QCOMPARE(member(home, "ads", "lastError"), QString());
  QVERIFY(!member(home, "ads", "lastRefresh").startsWith('<'));
  // Saving must lead to one fetch in all; if the background refresh also took the new entry as
  // due, the server would count two.
  QCOMPARE(server.requests(), std::size_t(1));

  // Selected, read-only, with its bar.
  const QString id = member(home, "ads", "id");
  QTRY_COMPARE_WITH_TIMEOUT(ui.state.menuId(), id, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kListA, 5000);
  QVERIFY(ui.window.editor()->isReadOnly());
  QVERIFY(ui.window.remoteBar()->isVisible());
  // The bar hands out its labels by a base type, and static_cast checks nothing at run time, so
  // the bar has to build them as FittedLabel. The full text is compared because the address may be
  // too long for the label.
  QCOMPARE(static_cast<ui::FittedLabel*>(ui.window.remoteBar()->urlLabel())->fullText(), url);
  QCOMPARE(successes.size(), 1);
  QCOMPARE(successes[0][0].toString(), QStringLiteral("刷新成功"));

  // A local entry's type stays local: the dialog of an edit offers no other.
  ui.state.onOpenHostDialog(QStringLiteral("edit"), *ui.state.findItem(kLocal.id));
  QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("remoteChoice"))->isChecked());
  QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("remoteChoice"))->isEnabled());
  QVERIFY(!fields->isVisible());
}

void RemoteEntriesTest::dialogChangesTheAddressAndInterval() {
  UiHome home;
  // The handler holds this counter by reference, so it is declared before the server and outlives
  // it. It counts requests for "/b" alone.
  std::atomic<int> second{0};
  LoopbackServer server([&](const HttpRequest& request) {
    if (request.target == "/b") ++second;
    return listAnswer(request.target == "/b" ? kListB : kListA);
  });
  // The entry has been fetched before and its interval is 0, so nothing is due at the start. Any
  // request for "/b" therefore comes from the change made in the dialog.
  store(home, {remoteEntry(server.url("/a"), false,
                           {{"content", kListA.toStdString()},
                            {"lastRefresh", "2026-12-16T12:48:06Z"},
                            {"etag", "\"v1\""},
                            {"refreshSeconds", 0}})});
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  ui.state.onOpenHostDialog(QStringLiteral("edit"), *ui.state.findItem(kRemoteId));
  auto* dialog = ui.window.hostDialog();
  auto* fields = dialog->remoteFields();
  QVERIFY(dialog->findChild<QRadioButton*>(QStringLiteral("remoteChoice"))->isChecked());
  QVERIFY(fields->isVisible());
  QCOMPARE(fields->urlField()->text(), QString::fromStdString(server.url("/a")));
  QCOMPARE(fields->refreshSeconds(), 0);
  fields->urlField()->setText(QString::fromStdString(server.url("/b")));
  // 604800 seconds are 7 × 24 × 3600, one week.
  fields->intervalBox()->setCurrentIndex(fields->intervalBox()->findData(604800));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

  // A new address is fetched at once, without the old address's validators.
  QTRY_COMPARE_WITH_TIMEOUT(member(home, kRemoteId, "content"), kListB, 10000);
  QCOMPARE(second.load(), 1);
  QCOMPARE(member(home, kRemoteId, "refreshSeconds"), QStringLiteral("604800"));
  QCOMPARE(member(home, kRemoteId, "url"), QString::fromStdString(server.url("/b")));
}

void RemoteEntriesTest::barShowsTheAddressTheTimeAndTheLastError() {
  UiHome home({kLocal});
  LoopbackServer server([](const HttpRequest&) { return listAnswer(kListA); });
  // The text is stored as it stands and must come back unchanged in both the bar and the row's
  // tooltip. The 404 in it was never answered by this server, which is not asked at all in this
  // test.
  const std::string error = "获取 " + server.url("/gone") + " 失败: 服务器返回HTTP状态 404";
  // Fetched before and asked only by hand: nothing is due, nothing is fetched.
  store(
      home,
      {remoteEntry(
          server.url("/gone"), false,
          {{"lastRefresh", "2026-12-16T12:48:06Z"}, {"lastError", error}, {"refreshSeconds", 0}})});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  auto* bar = ui.window.remoteBar();
  QVERIFY(!bar->isVisible());  // a local entry is selected

  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(kRemoteId), Qt::LeftButton);
  QVERIFY(bar->isVisible());
  QVERIFY(ui.window.editor()->isReadOnly());
  QCOMPARE(static_cast<ui::FittedLabel*>(bar->urlLabel())->fullText(),
           QString::fromStdString(server.url("/gone")));
  const QString local = ui::localTimeText(QStringLiteral("2026-12-16T12:48:06Z"));
  // The expected time is worked out separately from the UTC moment, so the test holds in any time
  // zone: at UTC+8, 12:48:06 becomes 20:48, with the seconds dropped.
  QCOMPARE(local, QDateTime(QDate(2026, 12, 16), QTime(12, 48, 6), Qt::UTC)
                      .toLocalTime()
                      .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
  QVERIFY(bar->timeLabel()->text().contains(local));
  QVERIFY(bar->errorLabel()->isVisible());
  QCOMPARE(static_cast<ui::FittedLabel*>(bar->errorLabel())->fullText(),
           QString::fromStdString(error));
  QCOMPARE(bar->errorLabel()->property("tone").toString(), QStringLiteral("danger"));
  QCOMPARE(bar->refreshButton()->text(), QStringLiteral("立即刷新"));
  // The row says the same, once.
  QCOMPARE(glyphs(ui, kRemoteId), QStringList{QStringLiteral("error")});
  QCOMPARE(marks(ui, kRemoteId)[0].toolTip, QString::fromStdString(error));
  QVERIFY(marks(ui, kLocal.id).isEmpty());
  // Typing changes nothing.
  ui.window.editor()->setFocus();
  // The keys go to a read-only editor. The text still expected is the default content from
  // remoteEntry.
  QTest::keyClicks(ui.window.editor(), "x");
  QCOMPARE(ui.window.editor()->text(), QStringLiteral("10.9.9.9 old.example\n"));

  // Back to the system hosts text: no bar.
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->systemRow(), Qt::LeftButton);
  QVERIFY(!bar->isVisible());
  // Checked last, so that starting, selecting the row, typing and leaving it again are all
  // covered.
  QCOMPARE(server.requests(), std::size_t(0));
}

void RemoteEntriesTest::refreshNowShowsTheNewText() {
  UiHome home;
  // The server gives the shorter list until this is set, and the entry is stored with that same
  // list. The editor can then show the longer one only after a fetch made once the flag has
  // changed.
  std::atomic<bool> newer{false};
  LoopbackServer server(
      [&](const HttpRequest&) { return listAnswer(newer.load() ? kListB : kListA); });
  store(home, {remoteEntry(server.url("/hosts.txt"), true,
                           {{"content", kListA.toStdString()},
                            {"lastRefresh", "2026-12-16T12:48:06Z"},
                            {"refreshSeconds", 0}})});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QCOMPARE(ui.state.menuId(), QString::fromLatin1(kRemoteId));
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kListA, 5000);

  newer = true;
  QSignalSpy successes(&ui.state, &ui::AppState::successToast);
  auto* bar = ui.window.remoteBar();
  QTest::mouseClick(bar->refreshButton(), Qt::LeftButton);
  // Read straight after the click with no waiting, so the button has to be disabled by the click
  // itself and not when the refresh ends.
  QCOMPARE(bar->refreshButton()->isEnabled(), false);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kListB, 10000);
  QVERIFY(ui.window.editor()->isReadOnly());
  QCOMPARE(ui.state.menuId(), QString::fromLatin1(kRemoteId));
  QCOMPARE(member(home, kRemoteId, "content"), kListB);
  QVERIFY(home.hostsText().contains(QStringLiteral("wiki.example")));
  // The new text can reach the editor before the refresh is over, so the button, the time and the
  // toast are checked only after this wait.
  QTRY_VERIFY_WITH_TIMEOUT(bar->refreshButton()->isEnabled(), 5000);
  QVERIFY(!bar->timeLabel()->text().contains(ui::localTimeText("2026-12-16T12:48:06Z")));
  QVERIFY(
      bar->timeLabel()->text().contains(ui::localTimeText(member(home, kRemoteId, "lastRefresh"))));
  QCOMPARE(successes.size(), 1);
  QCOMPARE(successes[0][0].toString(), QStringLiteral("刷新成功"));
}

void RemoteEntriesTest::backgroundRefreshMarksAFailedRowWithoutToasts() {
  UiHome home({kLocal});
  LoopbackServer server([](const HttpRequest&) {
    HttpResponse response;
    response.status = 404;
    response.body = "not here";
    return response;
  });
  // Never fetched: due as soon as the list has loaded.
  store(home, {remoteEntry(server.url("/hosts.txt"), true)});
  Interface ui(home);
  // Connected before the start because the failing fetch begins on its own soon after; a later spy
  // could miss a toast.
  QSignalSpy errors(&ui.state, &ui::AppState::errorToast);
  QVERIFY(ui.startAndWait());

  QTRY_COMPARE_WITH_TIMEOUT(glyphs(ui, kRemoteId), QStringList{QStringLiteral("error")}, 10000);
  const QString error = member(home, kRemoteId, "lastError");
  // Only the status and the address are looked for, which leaves the rest of the message free to
  // change.
  QVERIFY(error.contains(QStringLiteral("404")));
  QVERIFY(error.contains(QString::fromStdString(server.url("/hosts.txt"))));
  QCOMPARE(marks(ui, kRemoteId)[0].toolTip, error);
  QCOMPARE(marks(ui, kRemoteId)[0].color, ui.window.currentPalette().danger);
  // The old text stays, and the list keeps its selection; nothing pops up.
  QCOMPARE(member(home, kRemoteId, "content"), QStringLiteral("10.9.9.9 old.example\n"));
  QCOMPARE(ui.state.menuId(), kLocal.id);
  QCOMPARE(errors.size(), 0);
  QVERIFY(ui.window.toasts()->texts().isEmpty());
  QVERIFY(!ui.window.permissionDialog()->isOpen());
  // The mark has to appear once the refresh is over, not while it runs. This also means that the
  // absence of toasts and dialogs above was checked after the failure had been handled.
  QVERIFY(!ui.state.remoteRefreshRunning());
}

void RemoteEntriesTest::aTextThatCannotReachTheHostsFileWaitsForTheNextWrite() {
  UiHome home;
  LoopbackServer server([](const HttpRequest&) { return listAnswer(kListA); });
  store(home, {remoteEntry(server.url("/hosts.txt"), true)});
  // From here on the hosts file refuses this user, and no password is saved.
  hosts_write_test_hooks.refuse_plain_write = true;
  // A failing QVERIFY returns from the function at once, so the global hooks are reset by a scope
  // guard; otherwise the refusal would carry over into the next test. The guard is declared before
  // the Interface and so runs after the window is gone.
  const auto restore = qScopeGuard([] { hosts_write_test_hooks = {}; });
  auto passwords = std::make_shared<Recorder>();
  auto commands = default_commands();
  record(commands, "write_system_hosts_file_with_password_cmd", passwords,
         [](const Context& context, const CallArgs&) -> Outcome {
           // As a password sudo takes would: the write goes through.
           hosts_write_test_hooks.refuse_plain_write = false;
           // The file is still composed and written by the real function; only the use of the
           // password is replaced. The flag has to be cleared first, or this write would be
           // refused too.
           if (auto written = apply_system_hosts(context); !written) return fail(written.error());
           return OrderedJson(nullptr);
         });
  Interface ui(home, std::move(commands));
  QSignalSpy errors(&ui.state, &ui::AppState::errorToast);
  QVERIFY(ui.startAndWait());

  // Stored, but the hosts file still holds the old text: the row says it waits; nothing asks.
  QTRY_COMPARE_WITH_TIMEOUT(glyphs(ui, kRemoteId), QStringList{QStringLiteral("clock")}, 10000);
  QVERIFY(marks(ui, kRemoteId)[0].toolTip.contains(QStringLiteral("尚未写入hosts文件")));
  // Storing the fetched text and writing the hosts file are separate steps: the data file has the
  // new list while the hosts file lacks "build.example".
  QCOMPARE(member(home, kRemoteId, "content"), kListA);
  QVERIFY(!home.hostsText().contains(QStringLiteral("build.example")));
  QVERIFY(!ui.window.permissionDialog()->isOpen());
  QCOMPARE(errors.size(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kListA, 5000);
  QCOMPARE(ui.window.remoteBar()->errorLabel()->property("tone").toString(),
           QStringLiteral("warning"));

  // "Refresh now" writes it, through the password.
  QTest::mouseClick(ui.window.remoteBar()->refreshButton(), Qt::LeftButton);
  auto* dialog = ui.window.permissionDialog();
  // The server answers with the list that is already stored, so the write, and with it the
  // password dialog, must not depend on the text having changed.
  QTRY_VERIFY_WITH_TIMEOUT(dialog->isOpen(), 10000);
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField")), "s3cret");
  QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField")), Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog->isOpen(), 5000);
  QCOMPARE(passwords->size(), std::size_t(1));
  QTRY_VERIFY_WITH_TIMEOUT(home.hostsText().contains(QStringLiteral("build.example")), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(marks(ui, kRemoteId).isEmpty(), 5000);
}

void RemoteEntriesTest::savesAfterARefreshKeepItsTextAndBookkeeping() {
  UiHome home({kLocal});
  auto gate = std::make_shared<Gate>();
  // The handler blocks here while the test goes on and later opens the gate, so it must not run on
  // the test's thread. The shared pointer keeps the gate alive for as long as the handler does.
  LoopbackServer server([gate](const HttpRequest&) {
    gate->wait();
    return listAnswer(kListB);
  });
  store(home, {remoteEntry(server.url("/hosts.txt"), true)});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(kRemoteId), Qt::LeftButton);
  // The dialog opens on the entry as the window holds it before the refresh.
  QTRY_VERIFY_WITH_TIMEOUT(ui.state.remoteRefreshRunning(), 5000);
  // The gate is still closed, so the dialog is sure to open on the old text. Opened later, it
  // could hold the new list already, and the save below would prove nothing.
  ui.state.onOpenHostDialog(QStringLiteral("edit"), *ui.state.findItem(kRemoteId));
  gate->open();

  // The moment the refresh has stored its text, the user switches the entry off...
  QTRY_COMPARE_WITH_TIMEOUT(member(home, kRemoteId, "content"), kListB, 10000);
  // Kept for comparison after both saves, since the value is set by the refresh and cannot be
  // known beforehand.
  const QString lastRefresh = member(home, kRemoteId, "lastRefresh");
  // Clicked as soon as the disk has the new text, when the window may still hold the old one. A
  // save that sent the window's whole entry would put the old text back.
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(kRemoteId)->toggle(),
                    Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(member(home, kRemoteId, "status"), QStringLiteral("off"), 5000);
  // ... and renames it in the dialog opened before.
  auto* dialog = ui.window.hostDialog();
  dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->setText(QStringLiteral("team 2"));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(member(home, kRemoteId, "name"), QStringLiteral("team 2"), 5000);

  // Neither save wrote back the text or the bookkeeping the window held before.
  QCOMPARE(member(home, kRemoteId, "content"), kListB);
  QCOMPARE(member(home, kRemoteId, "lastRefresh"), lastRefresh);
  QCOMPARE(member(home, kRemoteId, "etag"), QStringLiteral("\"v1\""));
  QCOMPARE(member(home, kRemoteId, "url"), QString::fromStdString(server.url("/hosts.txt")));
  // The window shows the new text, on the entry still selected.
  QCOMPARE(ui.state.menuId(), QString::fromLatin1(kRemoteId));
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kListB, 5000);
  // Neither switching the entry off nor renaming it at the same address asks the server again.
  QCOMPARE(server.requests(), std::size_t(1));
}

void RemoteEntriesTest::aNewAddressIsStoredAtOnceAndItsTextWaitsForIt() {
  UiHome home;
  home.seed({kLocal});
  auto oldAnswer = std::make_shared<Gate>();
  auto newAnswer = std::make_shared<Gate>();
  std::atomic<int> oldAsked{0};
  std::atomic<int> newAsked{0};
  LoopbackServer server([&, oldAnswer, newAnswer](const HttpRequest& request) {
    const bool moved = request.target == "/b";
    // Counted before the wait, so a count of 1 means that the request has arrived and is being
    // held. The test can then act while the answer is pending. Each address has its own gate and
    // counter.
    ++(moved ? newAsked : oldAsked);
    (moved ? newAnswer : oldAnswer)->wait();
    // The late text differs from both lists, so it would be recognised if it were stored.
    return listAnswer(moved ? kListB : QStringLiteral("# old address, fetched late\n"));
  });
  store(home, {remoteEntry(server.url("/a"), false,
                           {{"content", kListA.toStdString()},
                            {"lastRefresh", "2026-12-16T12:48:06Z"},
                            {"refreshSeconds", 0}})});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QSignalSpy errors(&ui.state, &ui::AppState::errorToast);
  QTest::mouseClick(ui.window.findChild<ui::Sidebar*>()->rowFor(kRemoteId), Qt::LeftButton);
  auto* bar = ui.window.remoteBar();
  auto* note = static_cast<ui::FittedLabel*>(bar->errorLabel());
  QVERIFY(!note->isVisible());
  QVERIFY(glyphs(ui, kRemoteId).isEmpty());

  // A fetch of the old address hangs; meanwhile the user gives the entry a new address and name.
  QTest::mouseClick(bar->refreshButton(), Qt::LeftButton);
  // Without this wait the address could be changed before the old one was asked, and there would
  // be no late answer to discard.
  QTRY_COMPARE_WITH_TIMEOUT(oldAsked.load(), 1, 5000);
  ui.state.onOpenHostDialog(QStringLiteral("edit"), *ui.state.findItem(kRemoteId));
  auto* dialog = ui.window.hostDialog();
  dialog->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->setText(QStringLiteral("team 2"));
  dialog->remoteFields()->urlField()->setText(QString::fromStdString(server.url("/b")));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

  // Stored while the old fetch still runs, the old address's validators gone with it.
  QTRY_COMPARE_WITH_TIMEOUT(member(home, kRemoteId, "url"),
                            QString::fromStdString(server.url("/b")), 5000);
  QCOMPARE(member(home, kRemoteId, "name"), QStringLiteral("team 2"));
  // The member is gone altogether, not emptied: an empty string would read as "".
  QCOMPARE(member(home, kRemoteId, "lastRefresh"), QStringLiteral("<none>"));
  QCOMPARE(member(home, kRemoteId, "content"), kListA);
  // The bar and the row say whose text is shown.
  QTRY_COMPARE_WITH_TIMEOUT(static_cast<ui::FittedLabel*>(bar->urlLabel())->fullText(),
                            QString::fromStdString(server.url("/b")), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 5000);
  QCOMPARE(note->fullText(), QStringLiteral("显示的是之前网址的内容，新网址应答后更新"));
  QCOMPARE(note->property("tone").toString(), QStringLiteral("warning"));
  QCOMPARE(glyphs(ui, kRemoteId), QStringList{QStringLiteral("clock")});
  QCOMPARE(ui.window.editor()->text(), kListA);

  // The old address answers late: its text is not stored, and the new address is asked.
  oldAnswer->open();
  QTRY_COMPARE_WITH_TIMEOUT(newAsked.load(), 1, 10000);
  // The new request is held by its gate here, so the old answer has been dealt with and no other
  // text can arrive. The first list must still be in place.
  QCOMPARE(member(home, kRemoteId, "content"), kListA);
  QVERIFY(note->isVisible());
  QCOMPARE(glyphs(ui, kRemoteId), QStringList{QStringLiteral("clock")});

  // The new address answers: its text is shown and the marks go.
  newAnswer->open();
  QTRY_COMPARE_WITH_TIMEOUT(member(home, kRemoteId, "content"), kListB, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.editor()->text(), kListB, 5000);
  QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), 5000);
  QVERIFY(glyphs(ui, kRemoteId).isEmpty());
  // Dropping the late answer is not reported as an error, and the counts below show that each
  // address was asked exactly once.
  QCOMPARE(errors.count(), 0);
  QCOMPARE(oldAsked.load(), 1);
  QCOMPARE(newAsked.load(), 1);
}

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in this source file, so the output of moc is included after it.
QTEST_MAIN(RemoteEntriesTest)
#include "remote_entries_test.moc"
