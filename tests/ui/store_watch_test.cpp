// The window and a store that other programs change, or that cannot be read or written: what the
// user sees, and that nothing typed or stored elsewhere is lost.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ui/editor/code_editor.h"
#include "ui/list/sidebar.h"
#include "ui/widgets/toast.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;
using ui::AppState;
using ui::EntryItem;

namespace {

ui::SidebarRow* row(Interface& ui, const EntryItem& item) {
  return ui.window.findChild<ui::Sidebar*>()->rowFor(item.id);
}

Json entryJson(const EntryItem& item) {
  return Json{{"content", item.content.toStdString()},
              {"id", item.id.toStdString()},
              {"name", item.name.toStdString()},
              {"status", item._status ? "on" : "off"}};
}

QString storePath(const UiHome& home) {
  return home.dataFile(QStringLiteral("data/data.json"));
}

// Rewrites the store in place, keeping its file, as some editors and sync tools do.
bool rewriteInPlace(const UiHome& home, const QByteArray& bytes) {
  QFile file(storePath(home));
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.resize(0) && file.write(bytes) == bytes.size();
}

QByteArray listBytes(const std::vector<EntryItem>& entries) {
  Json list = Json::array();
  for (const EntryItem& item : entries) list.push_back(entryJson(item));
  return QByteArray::fromStdString(list.dump(2));
}

Json stored(const UiHome& home) {
  return Json::parse(readFile(storePath(home)).toStdString(), nullptr, false);
}

ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

class StoreWatchTest : public QObject {
  Q_OBJECT
 private slots:
  void aStoreRewrittenInPlaceIsFollowed();
  void anotherProgramsTextOfTheTypedEntryIsKept_data();
  void anotherProgramsTextOfTheTypedEntryIsKept();
  void aStoreThatCannotBeReadIsToldOnce_data();
  void aStoreThatCannotBeReadIsToldOnce();
  void aStoreThatCannotBeWrittenIsNamed();
};

void StoreWatchTest::aStoreRewrittenInPlaceIsFollowed() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  const ino_t file = inodeOf(storePath(home));

  QVERIFY(rewriteInPlace(home, listBytes({kDev, kAds})));
  QCOMPARE(inodeOf(storePath(home)), file);
  QTRY_VERIFY_WITH_TIMEOUT(row(ui, kAds) != nullptr, 5000);

  // The window's own save puts another file in its place; the watch goes with the path.
  QSignalSpy checked(&ui.state, &AppState::storeChecked);
  QTest::mouseClick(row(ui, kAds)->toggle(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
  QVERIFY(inodeOf(storePath(home)) != file);
  QVERIFY(rewriteInPlace(home, listBytes({kAds})));
  QTRY_VERIFY_WITH_TIMEOUT(row(ui, kDev) == nullptr, 5000);
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->entryRows().size(), 1);
  QCOMPARE(ui.state.menuId(), kAds.id);
  QCOMPARE(ui.window.editor()->text(), kAds.content);
}

void StoreWatchTest::anotherProgramsTextOfTheTypedEntryIsKept_data() {
  QTest::addColumn<bool>("typingGoesOn");
  // The window finds the change when it looks at the store.
  QTest::addRow("after the typing stopped") << false;
  // The next keystroke's save comes before the window has looked.
  QTest::addRow("while the typing goes on") << true;
}

// The user types into an entry that another program rewrites: the user's text stays, in the
// editor and in the store, and the other text is kept as an entry of its own, switched off.
void StoreWatchTest::anotherProgramsTextOfTheTypedEntryIsKept() {
  QFETCH(bool, typingGoesOn);
  UiHome home({kDev, kTest});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QTest::mouseClick(row(ui, kTest), Qt::LeftButton);
  ui.window.editor()->setFocus();
  QTest::keyClick(ui.window.editor(), Qt::Key_End, Qt::ControlModifier);
  QSignalSpy checked(&ui.state, &AppState::storeChecked);
  QTest::keyClicks(ui.window.editor(), "ab");
  QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
  QVERIFY(readFile(storePath(home)).contains("test.localab"));

  EntryItem elsewhere = kTest;
  elsewhere.content = QStringLiteral("10.9.9.9 elsewhere");
  QVERIFY(rewriteInPlace(home, listBytes({kDev, elsewhere})));
  QString typed = kTest.content + "ab";
  if (typingGoesOn) {
    QTest::keyClicks(ui.window.editor(), "c");
    typed += "c";
  }

  QTRY_COMPARE_WITH_TIMEOUT(ui.window.findChild<ui::Sidebar*>()->entryRows().size(), 3, 5000);
  QCOMPARE(ui.state.menuId(), kTest.id);
  QCOMPARE(ui.window.editor()->text(), typed);
  const QString copyName = QStringLiteral("test (外部修改)");
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->entryRows().last()->title(), copyName);
  QTRY_VERIFY_WITH_TIMEOUT(
      stored(home).size() == 3 && stored(home)[1]["content"] == typed.toStdString(), 5000);
  const Json list = stored(home);
  const bool asKept = list[0] == entryJson(kDev) && list[1]["id"] == kTest.id.toStdString() &&
                      list[2]["name"] == copyName.toStdString() &&
                      list[2]["content"] == elsewhere.content.toStdString() &&
                      list[2]["status"] == "off";
  QVERIFY2(asKept, list.dump().c_str());
  // The copy is off, so the hosts file keeps the enabled entries alone.
  QTRY_COMPARE_WITH_TIMEOUT(home.hostsText(), kDev.content, 5000);
  // Nothing more comes of it once it is done: a fresh look finds the store as shown.
  checked.clear();
  ui.state.onStoreChanged();
  QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
  QVERIFY(!checked.last().first().toBool());
  QCOMPARE(stored(home).size(), std::size_t(3));
}

void StoreWatchTest::aStoreThatCannotBeReadIsToldOnce_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason");
  QTest::addRow("not UTF-8") << QByteArray("[\"\xFF\"]") << QStringLiteral("UTF-8");
  QTest::addRow("not JSON") << QByteArray("[{\"id\":") << QStringLiteral("解析JSON失败: ");
  QTest::addRow("not a list") << QByteArray("{}") << QStringLiteral("data.json 不是有效的数组格式");
}

void StoreWatchTest::aStoreThatCannotBeReadIsToldOnce() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  UiHome home({});
  {
    QFile file(storePath(home));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  Interface ui(home);
  QSignalSpy told(&ui.state, &AppState::errorToast);
  QSignalSpy found(&ui.state, &AppState::storeUnreadable);
  QVERIFY(ui.startAndWait());
  QCOMPARE(ui.window.findChild<ui::Sidebar*>()->entryRows().size(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(ui.window.toasts()->texts().size(), 1, 5000);
  const QString text = ui.window.toasts()->texts().first();
  QVERIFY2(text.contains(storePath(home)), qPrintable(text));
  QVERIFY2(text.contains(reason), qPrintable(text));

  // A reload of the same store finds it again and says nothing more; the file stays as it was.
  QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, 5000);
  ui.state.onInitData();
  QTRY_COMPARE_WITH_TIMEOUT(found.size(), 2, 5000);
  QCOMPARE(told.size(), 1);
  QFile file(storePath(home));
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), bytes);
}

// The home cannot be written (here: the data folder is gone): the error names the file.
void StoreWatchTest::aStoreThatCannotBeWrittenIsNamed() {
  UiHome home({kDev});
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  QVERIFY(QDir(home.dataFile(QStringLiteral("data"))).removeRecursively());
  QSignalSpy told(&ui.state, &AppState::errorToast);
  QTest::mouseClick(row(ui, kDev)->toggle(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 5000);
  QCOMPARE(told.first().first().toString(),
           QStringLiteral("No such file or directory (os error 2) - 路径: ") + storePath(home));
}

QTEST_MAIN(StoreWatchTest)
#include "store_watch_test.moc"
