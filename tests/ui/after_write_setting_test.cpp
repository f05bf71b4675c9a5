// The after-write command set in the settings drawer and run after the window's own writes of the
// hosts file. Real widgets over the real command layer in a temporary home.
#include <unistd.h>
#include <QSignalSpy>
#include <QTest>

#include "core/after_write.h"
#include "core/system_hosts.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/widgets/switch.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using namespace zun::test::entries;

namespace {

QString configText(const UiHome& home) {
  return readFile(home.dataFile(QStringLiteral("config/config.json")));
}

QString logText(const UiHome& home) {
  return readFile(home.dataFile(QStringLiteral("log/log.log")));
}

}  // namespace

class AfterWriteSettingTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    wait_for_after_write_commands();
    hosts_write_test_hooks = {};
  }
  void setInTheDrawerAndRunAfterEachWindowWrite();
};

void AfterWriteSettingTest::setInTheDrawerAndRunAfterEachWindowWrite() {
  UiHome home({kDev});
  const QString untouched = configText(home);
  QVERIFY(!untouched.contains(QStringLiteral("afterWriteCommand")));
  Interface ui(home);
  QVERIFY(ui.startAndWait());

  ui::Setting* panel = ui.window.setting();
  panel->onSetVisible(true);
  panel->selectTab(ui::Setting::kAdvancedTab);
  QCOMPARE(panel->afterWriteField()->text(), QString());
  QTest::keyClicks(panel->afterWriteField(), R"(id -u >> "$HOME/ran"; echo "no cache here" >&2)");
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(configText(home).contains(QStringLiteral("afterWriteCommand")), 5000);

  // A write from the window runs it, as this user.
  const QString ran = home.dataFile(QStringLiteral("../ran"));
  ui::SidebarRow* row = ui.window.findChild<ui::Sidebar*>()->rowFor(kDev.id);
  row->toggle()->click();
  QTRY_COMPARE_WITH_TIMEOUT(readFile(ran), QString::number(::getuid()) + QLatin1Char('\n'), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(logText(home).contains(QStringLiteral(
                               "写入后命令已结束，退出状态: 0，错误输出: no cache here")),
                           5000);

  // A write the system refuses runs nothing.
  hosts_write_test_hooks.refuse_plain_write = true;
  QSignalSpy asked(&ui.state, &ui::AppState::permissionDialogRequested);
  row->toggle()->click();
  QVERIFY(asked.wait(5000));
  wait_for_after_write_commands();
  QCOMPARE(readFile(ran), QString::number(::getuid()) + QLatin1Char('\n'));
  QCOMPARE(logText(home).count(QStringLiteral("运行写入后命令")), 1);
  ui.window.permissionDialog()->onSetVisible(false);
  hosts_write_test_hooks = {};

  // Emptied, the setting leaves config.json as it was before it was set.
  panel->onSetVisible(true);
  panel->selectTab(ui::Setting::kAdvancedTab);
  QCOMPARE(panel->afterWriteField()->text(),
           QStringLiteral(R"(id -u >> "$HOME/ran"; echo "no cache here" >&2)"));
  panel->afterWriteField()->selectAll();
  QTest::keyClick(panel->afterWriteField(), Qt::Key_Delete);
  QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(configText(home), untouched, 5000);
}

QTEST_MAIN(AfterWriteSettingTest)
#include "after_write_setting_test.moc"
