// What assistive technology reads of the window: every control's role and name in the interface
// language, the rows' summaries, the actions of the painted widgets (which go through the same
// code as a click) and the toasts' alerts.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QTest>

#include "ui/editor/code_editor.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/handler_host_dialog.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/state/i18n.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/toast.h"
#include "ui/window/header.h"
#include "ui_fixture.h"

using namespace zun;
using namespace zun::test;
using ui::EntryItem;

namespace {

// The second line's address has 999 as its first part, outside 0 to 255, so this entry gets a hint
// that the row tests can look for.
const EntryItem kDev{"3c2b1a09-4444-4c4c-9d9d-000000000001", "dev",
                     "10.1.2.3 dev.local\n999.1.1.1 broken.local", "off", false};
const EntryItem kProd{"3c2b1a09-4444-4c4c-9d9d-000000000002", "prod", "10.1.2.4 prod.local", "off",
                      false};

// dev in the group "office" with a line that does nothing, and prod; both off.
void seedEntries(const UiHome& home) {
  // Each test calls this before it builds its Interface, so both entries are already stored when
  // the window starts and loads them.
  home.seed({});
  CommandBridge bridge(home.context());
  for (const EntryItem& item : {kDev, kProd}) {
    OrderedJson data{{"id", item.id.toStdString()},
                     {"name", item.name.toStdString()},
                     {"content", item.content.toStdString()},
                     {"status", "off"}};
    // Only dev gets a group, which lets the tests compare a description that has every part with
    // prod's, which has the status alone.
    if (item.id == kDev.id) data["group"] = "office";
    bridge.call_and_wait("write_data_json", OrderedJson{{"data", data}});
  }
}

QAccessibleInterface* accessible(QObject* object) {
  // A missing widget gives null instead of a crash, so a caller can check the result and report
  // which control was not found.
  return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// Finds a row by its visible title, which is unique among the seeded entries; null when no row has
// it.
ui::SidebarRow* rowNamed(ui::MainWindow& window, const QString& name) {
  for (ui::SidebarRow* row : window.findChild<ui::Sidebar*>()->entryRows()) {
    if (row->title() == name) return row;
  }
  return nullptr;
}

QString storedStatus(const UiHome& home, const QString& id) {
  // The file is read afresh on each call, so a polling comparison sees the save once it reaches
  // the disk. Asking the interface's own state instead would not show that anything was stored.
  const Json stored =
      Json::parse(readFile(home.dataFile(QStringLiteral("data/data.json"))).toStdString());
  for (const Json& entry : stored) {
    if (entry.value("id", "") == id.toStdString()) {
      return QString::fromStdString(entry.value("status", ""));
    }
  }
  // An unknown id gives an empty string, which matches neither "on" nor "off" and so fails the
  // comparison.
  return {};
}

}  // namespace

// Every slot builds its own home, entries and window, in that order, so nothing stored by one test
// reaches the next. Tests that compare translated names set the language themselves after the
// window has started, rather than relying on the machine's locale.
class AccessibilityTest : public QObject {
  Q_OBJECT
 private slots:
  void headerControlsAndEditorAreNamed();
  void rowsSummariseTheirEntries();
  void theSwitchsToggleSavesLikeAClick();
  void dialogsFieldsAndListsAreNamedByTheirLabels();
  void theSettingsTabsAreAPageTabList();
  void toastsAreAlerts();
  void namesFollowTheInterfaceLanguage();
};

void AccessibilityTest::headerControlsAndEditorAreNamed() {
  UiHome home;
  seedEntries(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  const struct {
    const char* objectName;
    const char* name;
  } controls[] = {{"closeButton", "关闭"},
                  {"minimizeButton", "最小化"},
                  {"maximizeButton", "最大化"},
                  {"addIcon", "新增配置"},
                  {"settingsIcon", "系统设置"}};
  for (const auto& control : controls) {
    QAccessibleInterface* iface =
        accessible(ui.window.findChild<QWidget*>(QString::fromLatin1(control.objectName)));
    // The object name is the failure message, since the loop would otherwise not tell which
    // control is missing.
    QVERIFY2(iface, control.objectName);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(control.name));
    // These buttons must offer press, but further actions are allowed here, unlike for the system
    // row, whose list is compared exactly.
    QVERIFY(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
  }
  QCOMPARE(accessible(&ui.window)->role(), QAccessible::Window);

  auto* editor = ui.window.findChild<ui::CodeEditor*>();
  // The editor is named after the entry it shows. Going to prod and then back to the system entry
  // shows that the name follows the selection; it is polled because it may change a moment later.
  ui.state.onChangeMenuId(kProd.id);
  QTRY_COMPARE(accessible(editor)->text(QAccessible::Name), QStringLiteral("prod"));
  ui.state.onChangeMenuId(ui::AppState::ROOT_ID);
  QTRY_COMPARE(accessible(editor)->text(QAccessible::Name), QStringLiteral("系统配置"));
}

void AccessibilityTest::rowsSummariseTheirEntries() {
  UiHome home;
  seedEntries(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  ui::SidebarRow* dev = rowNamed(ui.window, QStringLiteral("dev"));
  QVERIFY(dev);
  QAccessibleInterface* row = accessible(dev);
  QCOMPARE(row->role(), QAccessible::ListItem);
  // A list item makes sense to a screen reader only inside a list, so the parent's role is checked
  // along with the row's own.
  QCOMPARE(row->parent()->role(), QAccessible::List);
  QCOMPARE(row->text(QAccessible::Name), QStringLiteral("dev"));
  // Off, its group and its hint, in that order after the name.
  QTRY_VERIFY2(row->text(QAccessible::Description).contains(QStringLiteral("999.1.1.1")),
               qPrintable(row->text(QAccessible::Description)));
  // Read only after the wait above has seen the bad address, because the hint may arrive later
  // than the rest. The separator that ends the expected prefix shows that another part follows the
  // group.
  const QString described = row->text(QAccessible::Description);
  QVERIFY2(described.startsWith(QStringLiteral("已关闭 · 分组：office · ")), qPrintable(described));
  // The row reports its entry's on or off state as a check state, so it must be checkable even
  // while it is off.
  QVERIFY(row->state().checkable && !row->state().checked);

  // Press selects the row as a click does; its state follows.
  ui::SidebarRow* prod = rowNamed(ui.window, QStringLiteral("prod"));
  // The selection is compared right after the action without polling, so pressing has to change
  // the active entry before doAction returns.
  accessible(prod)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(ui.state.getActiveMenuId(), kProd.id);
  QVERIFY(accessible(prod)->state().selected);
  QVERIFY(!row->state().selected);
  // With no group and no faulty line, the description is the status alone, without a trailing
  // separator.
  QCOMPARE(accessible(prod)->text(QAccessible::Description), QStringLiteral("已关闭"));
  // The system hosts row has no switch and no menu.
  QAccessibleInterface* system = accessible(ui.window.findChild<ui::Sidebar*>()->systemRow());
  QCOMPARE(system->text(QAccessible::Name), QStringLiteral("系统配置"));
  // The whole list is compared, so an extra toggle or menu action on this row would fail the test.
  QCOMPARE(system->actionInterface()->actionNames(),
           QStringList{QAccessibleActionInterface::pressAction()});
}

// Runs one full cycle through the accessible switch: toggle turns dev on and press turns it off
// again. Each step is followed from the switch to the stored status and on to the hosts file.
void AccessibilityTest::theSwitchsToggleSavesLikeAClick() {
  UiHome home;
  seedEntries(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  ui::SidebarRow* dev = rowNamed(ui.window, QStringLiteral("dev"));
  QAccessibleInterface* toggle = accessible(dev->toggle());
  QCOMPARE(toggle->role(), QAccessible::CheckBox);
  QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("开关：dev"));
  QVERIFY(toggle->state().checkable && !toggle->state().checked);
  QAccessibleActionInterface* actions = toggle->actionInterface();
  QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

  actions->doAction(QAccessibleActionInterface::toggleAction());
  // The switch itself must change at once, whereas the store and the hosts file are written later
  // and are therefore polled.
  QVERIFY(toggle->state().checked);
  QTRY_COMPARE(storedStatus(home, kDev.id), QStringLiteral("on"));
  QTRY_VERIFY(home.hostsText().contains(QStringLiteral("10.1.2.3 dev.local")));
  // The row's description has to follow the switch too; only its beginning is compared, as the
  // group and the hint come after it.
  QVERIFY(accessible(dev)->text(QAccessible::Description).startsWith(QStringLiteral("已开启")));

  // Press acts on the current state as toggle does, so from on it leads back to off.
  actions->doAction(QAccessibleActionInterface::pressAction());
  QTRY_COMPARE(storedStatus(home, kDev.id), QStringLiteral("off"));
  // Waiting for the bare host name to vanish shows that dev's line was taken out, not merely
  // changed.
  QTRY_VERIFY(!home.hostsText().contains(QStringLiteral("dev.local")));
}

void AccessibilityTest::dialogsFieldsAndListsAreNamedByTheirLabels() {
  UiHome home;
  seedEntries(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  // The dialog is opened through the state object, in its add mode, which is also where its
  // accessible name comes from.
  ui.state.onOpenHostDialog(QStringLiteral("add"));
  auto* dialog = ui.window.findChild<ui::HandlerHostDialog*>();
  QVERIFY(dialog && dialog->isOpen());
  QCOMPARE(accessible(dialog)->role(), QAccessible::Dialog);
  QCOMPARE(accessible(dialog)->text(QAccessible::Name), QStringLiteral("新增配置"));
  const struct {
    const char* objectName;
    QAccessible::Role role;
    const char* name;
  } fields[] = {{"hostTitle", QAccessible::EditableText, "标题"},
                {"hostGroup", QAccessible::EditableText, "分组"},
                {"remoteUrlField", QAccessible::EditableText, "网址"}};
  // Role and name are checked together, because a field with the right name but a generic role
  // would not be announced as editable.
  for (const auto& field : fields) {
    QAccessibleInterface* iface =
        accessible(dialog->findChild<QWidget*>(QString::fromLatin1(field.objectName)));
    QVERIFY2(iface, field.objectName);
    QCOMPARE(iface->role(), field.role);
    QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(field.name));
  }
  auto* status = dialog->findChild<ui::Switch*>();
  QCOMPARE(accessible(status)->text(QAccessible::Name), QStringLiteral("状态"));
  // The interval list: named by its label, its value the chosen interval.
  auto* interval = dialog->findChild<QComboBox*>();
  QVERIFY(interval);
  QAccessibleInterface* box = accessible(interval);
  QCOMPARE(box->role(), QAccessible::ComboBox);
  QCOMPARE(box->text(QAccessible::Name), QStringLiteral("刷新间隔"));
  // Compared with the box's own text instead of a fixed string, so the test holds whichever
  // interval is chosen by default.
  QCOMPARE(box->text(QAccessible::Value), interval->currentText());
  QVERIFY(
      box->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

// Checks the tab strip as a small tree of its own: three tabs with titles, positions and a
// selected state, which can also be switched through their press action. The fields of the dialog
// are then checked by role and label.
void AccessibilityTest::theSettingsTabsAreAPageTabList() {
  UiHome home;
  seedEntries(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  ui.state.onOpenSetting();
  auto* setting = ui.window.findChild<ui::Setting*>();
  QVERIFY(setting);
  QCOMPARE(accessible(setting)->role(), QAccessible::Dialog);
  QCOMPARE(accessible(setting)->text(QAccessible::Name), QStringLiteral("系统设置"));
  QAccessibleInterface* tabs = accessible(setting->tabStrip());
  QCOMPARE(tabs->role(), QAccessible::PageTabList);
  QCOMPARE(tabs->childCount(), 3);
  QStringList titles;
  for (int i = 0; i < tabs->childCount(); ++i) {
    QAccessibleInterface* tab = tabs->child(i);
    QCOMPARE(tab->role(), QAccessible::PageTab);
    // The tree must agree in both directions: a child leads back to this same strip, and the strip
    // finds that child at the index it was fetched from. Assistive technology walks it both ways.
    QCOMPARE(tab->parent(), tabs);
    QCOMPARE(tabs->indexOfChild(tab), i);
    titles.append(tab->text(QAccessible::Name));
  }
  // The order counts as well as the titles, since the checks below address the tabs by index.
  QCOMPARE(titles, (QStringList{QStringLiteral("主题配置"), QStringLiteral("高级功能"),
                                QStringLiteral("关于软件")}));
  QVERIFY(tabs->child(0)->state().selected);
  // Tab 0 starts out selected, so pressing tab 1 must both select the new one and clear the old
  // one. The panel's own active tab is compared too, to show that the page really changed and not
  // just the reported state.
  tabs->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(setting->tabActive(), ui::Setting::kAdvancedTab);
  QVERIFY(tabs->child(1)->state().selected && !tabs->child(0)->state().selected);

  const struct {
    QWidget* field;
    QAccessible::Role role;
    const char* name;
  } fields[] = {{setting->languageBox(), QAccessible::ComboBox, "系统语言"},
                {setting->themeBox(), QAccessible::ComboBox, "主题"},
                {setting->exportTypeBox(), QAccessible::ComboBox, "导出配置"},
                {setting->removeDuplicatesSwitch(), QAccessible::CheckBox, "移除重复项"},
                {setting->keepInTraySwitch(), QAccessible::CheckBox, "保持在托盘中运行"},
                {setting->hostPathField(), QAccessible::EditableText, "主机路径"},
                {setting->afterWriteField(), QAccessible::EditableText, "写入后命令"},
                {setting->headerCloseButton(), QAccessible::Button, "关闭"}};
  // All eight are read while the advanced tab is active; no other tab is opened for them.
  for (const auto& field : fields) {
    QAccessibleInterface* iface = accessible(field.field);
    QCOMPARE(iface->role(), field.role);
    QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(field.name));
  }
  QCOMPARE(accessible(setting->languageBox())->text(QAccessible::Value),
           setting->languageBox()->currentText());
}

void AccessibilityTest::toastsAreAlerts() {
  UiHome home;
  seedEntries(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  // The newest message names the alert the toasts are to assistive technology. (The alert event
  // itself reaches only an active bridge; the end-to-end test sees it on the bus.)
  emit ui.state.errorToast(QStringLiteral("标题已存在"));
  auto* toasts = ui.window.findChild<ui::ToastHost*>();
  QVERIFY(toasts);
  // The interface is fetched once and used for both messages, so the second one must rename the
  // same alert instead of replacing the object.
  QAccessibleInterface* alert = accessible(toasts);
  QCOMPARE(alert->role(), QAccessible::AlertMessage);
  QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("标题已存在"));
  QVERIFY(!alert->state().invisible);
  emit ui.state.successToast(QStringLiteral("删除成功"));
  // Nothing runs between the signal and this comparison, so the name has to be updated within the
  // emit itself, with the newer message taking over from the older.
  QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("删除成功"));
}

// Switches the language twice with the window and the settings dialog already open, so names fixed
// when the widgets were built would fail.
void AccessibilityTest::namesFollowTheInterfaceLanguage() {
  UiHome home;
  seedEntries(home);
  Interface ui(home);
  QVERIFY(ui.startAndWait());
  ui.state.onOpenSetting();
  auto* setting = ui.window.findChild<ui::Setting*>();
  ui::SidebarRow* dev = rowNamed(ui.window, QStringLiteral("dev"));
  // Every call asks the accessible objects again, which lets the polling comparisons see names
  // that change late. The row's description is cut to its first two parts: "Off · Group: office ·
  // hint" becomes "Off · Group: office", which leaves out the hint and its wording.
  const auto names = [&] {
    return QStringList{
        accessible(ui.window.findChild<ui::Header*>()->closeButton())->text(QAccessible::Name),
        accessible(ui.window.findChild<QWidget*>(QStringLiteral("addIcon")))
            ->text(QAccessible::Name),
        accessible(dev->toggle())->text(QAccessible::Name),
        accessible(dev)->text(QAccessible::Description).section(QStringLiteral(" · "), 0, 1),
        accessible(setting)->text(QAccessible::Name),
        accessible(setting->languageBox())->text(QAccessible::Name),
        accessible(setting->tabStrip())->child(2)->text(QAccessible::Name)};
  };
  ui::applyInterfaceLanguage(QStringLiteral("en-US"));
  QTRY_COMPARE(names(),
               (QStringList{"Close", "Add Configuration", "Switch: dev", "Off · Group: office",
                            "System Settings", "System Language", "About Software"}));
  // Going back to Chinese shows that the change works in both directions, whatever language the
  // window started in.
  ui::applyInterfaceLanguage(QStringLiteral("zh-CN"));
  QTRY_COMPARE(names(), (QStringList{"关闭", "新增配置", "开关：dev", "已关闭 · 分组：office",
                                     "系统设置", "系统语言", "关于软件"}));
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
