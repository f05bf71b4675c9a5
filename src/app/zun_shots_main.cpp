// zun-shots: renders the real window offscreen with fixture data and writes PNG files, so the
// interface can be looked at without a desktop. Usage: zun-shots OUTPUT_DIR
//
// The window is made and started as the program makes it: the system's own light or dark
// preference, the interface built behind the loading screen, the settings read from config.json.
// Selections, the switch and the header's tools are driven by mouse clicks on the widgets, so the
// pictures show what a user would see after the same clicks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "core/remote_entries.h"
#include "ui/editor/code_editor.h"
#include "ui/editor/editor_hints.h"
#include "ui/editor/find_bar.h"
#include "ui/editor/system_bar.h"
#include "ui/list/context_menu.h"
#include "ui/list/entry_filter.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/confirm_delete_box.h"
#include "ui/overlays/confirm_reset_box.h"
#include "ui/overlays/handler_host_dialog.h"
#include "ui/overlays/import_dialog.h"
#include "ui/overlays/name_check_box.h"
#include "ui/overlays/permission_dialog.h"
#include "ui/overlays/preview_box.h"
#include "ui/overlays/remote_fields.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/state/app_state.h"
#include "ui/state/bridge_client.h"
#include "ui/state/hosts_hints.h"
#include "ui/widgets/loading_screen.h"
#include "ui/widgets/toast.h"
#include "ui/window/header.h"
#include "ui/window/main_window.h"
#include "ui/window/tray_menu.h"
#include "ui/window/window_actions.h"

namespace {

using zun::OrderedJson;

bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// A left click on a widget, as the mouse gives it.
void click(QWidget* widget) {
  const QPointF at = QRectF(widget->rect()).center();
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void rightClick(QWidget* widget, QPoint at) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
}

// A name as long as older or hand-edited stores hold; the entry dialog caps new ones at ten.
const char* const kLongName =
    "从旧版本导入的一个名字非常非常长的配置，用来检查窗口标题在空间不够时是否以省略号结尾，"
    "而窗口本身保持原来的大小不变";

OrderedJson entry(const char* id, const char* name, const char* content, bool on) {
  return OrderedJson{
      {"data", {{"id", id}, {"name", name}, {"content", content}, {"status", on ? "on" : "off"}}}};
}

// One data directory with a few entries and the given theme.
void seed(zun::CommandBridge& bridge, const std::string& theme, const std::string& language) {
  bridge.call_and_wait("init_data", OrderedJson::object());
  bridge.call_and_wait(
      "write_data_json",
      entry("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b01", "开发环境",
            "# 本地开发\n127.0.0.1 dev.example.com\n127.0.0.1 api.dev.example.com\n", true));
  bridge.call_and_wait("write_data_json",
                       entry("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b02", "测试服务器",
                             "10.0.0.12 test.example.com\n10.0.0.13 db.test.example.com\n", false));
  bridge.call_and_wait("write_data_json",
                       entry("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b03", "广告屏蔽列表很长的名字",
                             "0.0.0.0 ads.example.net\n0.0.0.0 tracker.example.org\n", true));
  bridge.call_and_wait("write_data_json", entry("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b04", kLongName,
                                                "192.168.1.20 legacy.example.com\n", false));
  auto config = bridge.call_and_wait("get_config", OrderedJson::object());
  if (config) {
    (*config)["theme"]["theme"] = theme;
    (*config)["theme"]["language"] = language;
    bridge.call_and_wait("update_config", OrderedJson{{"config", *config}});
  }
}

// Entries of one group, as the entry dialog stores them: the development entry joins the group,
// with two more entries that are off.
void seedGroup(zun::CommandBridge& bridge) {
  auto grouped = [](const char* id, const char* name, const char* content, bool on) {
    OrderedJson data = entry(id, name, content, on);
    data["data"]["group"] = "环境";
    return data;
  };
  bridge.call_and_wait("write_data_json",
                       grouped("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b01", "开发环境",
                               "# 本地开发\n127.0.0.1 dev.example.com\n127.0.0.1 "
                               "api.dev.example.com\n",
                               true));
  bridge.call_and_wait(
      "write_data_json",
      grouped("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b05", "预发布环境",
              "10.0.1.20 dev.example.com\n10.0.1.20 api.dev.example.com\n", false));
  bridge.call_and_wait(
      "write_data_json",
      grouped("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b06", "生产环境",
              "203.0.113.8 dev.example.com\n203.0.113.8 api.dev.example.com\n", false));
}

// The window with a pop-up list drawn where it opened over it.
QPixmap withPopup(QWidget& window, QWidget* popup) {
  QPixmap picture = window.grab();
  if (!popup->isVisible()) return picture;
  QPainter painter(&picture);
  painter.drawPixmap(window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
  return picture;
}

// A socket on 127.0.0.1 that takes connections and never answers them; closing it resets them.
// `port` is set to the port it listens on. Negative when none could be made.
int silentListener(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Two remote entries as refreshes leave them: one fetched a few minutes ago, one whose last
// refresh failed. Only the stored members make the scene; both are refreshed only when asked,
// so nothing is fetched.
void seedRemote(zun::CommandBridge& bridge) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string fetched = zun::rfc3339_utc(now - std::chrono::minutes(7));
  OrderedJson fresh = entry("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b07", "公共屏蔽列表",
                            "# Block list\n0.0.0.0 ads.example.net\n0.0.0.0 track.example.net\n"
                            "0.0.0.0 pixel.example.org\n0.0.0.0 metrics.example.com\n",
                            true)["data"];
  fresh["url"] = "https://lists.example.org/hosts/block-list.txt";
  fresh["refreshSeconds"] = 0;
  fresh["lastRefresh"] = fetched;
  fresh["lastError"] = "";
  fresh["etag"] = "\"5f2a-61c8\"";
  bridge.call_and_wait("write_data_json", OrderedJson{{"data", fresh}});
  OrderedJson failed =
      entry("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b08", "团队共享",
            "# team\n10.1.0.10 build.team.example\n10.1.0.11 wiki.team.example\n", false)["data"];
  failed["url"] = "https://team.example.com/shared/hosts";
  failed["refreshSeconds"] = 0;
  failed["lastRefresh"] = zun::rfc3339_utc(now - std::chrono::hours(26));
  failed["lastError"] = "获取 https://team.example.com/shared/hosts 失败: 服务器返回HTTP状态 503";
  bridge.call_and_wait("write_data_json", OrderedJson{{"data", failed}});
}

// Files to import: a list of entries, one of which has the id and one the name of an entry the
// window holds, two that are no entries; and a plain hosts file.
QStringList writeImportFiles(const QString& folder) {
  QDir().mkpath(folder);
  const QString list = folder + QStringLiteral("/team-hosts.json");
  QFile json(list);
  json.open(QIODevice::WriteOnly | QIODevice::Truncate);
  json.write(R"([
  {"id": "5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b02", "name": "测试服务器",
   "content": "10.0.0.42 test.example.com\n", "status": "on"},
  {"name": "开发环境", "content": "127.0.0.1 dev.example.com\n::1 dev.example.com\n"},
  {"name": "staging", "content": "10.0.3.5 staging.example.com\n"},
  {"name": "mirrors", "content": "10.0.3.9 mirror.example.com\n"},
  {"name": "notes"},
  42
])");
  const QString hosts = folder + QStringLiteral("/office.hosts");
  QFile plain(hosts);
  plain.open(QIODevice::WriteOnly | QIODevice::Truncate);
  plain.write("# office\n10.8.0.1 intranet.office.example\n");
  return {list, hosts};
}

// Drops the files onto the window as a file manager would.
void dropFiles(QWidget& window, const QStringList& files) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
  mime.setUrls(urls);
  const QPointF at(400, 300);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zun-shots OUTPUT_DIR\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  // Never the user's own data or hosts file.
  qputenv("HOME", home.path().toUtf8());
  const QString hostsPath = home.filePath(QStringLiteral("hosts"));
  {
    QFile hosts(hostsPath);
    hosts.open(QIODevice::WriteOnly);
    hosts.write("127.0.0.1 localhost\n::1 localhost ip6-localhost\n");
  }

  QApplication app(argc, argv);
  zun::ui::setupApplication();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());
  int failures = 0;
  auto save = [&](QWidget& window, const QString& name) {
    settle(50);
    if (!window.grab().save(out.filePath(name))) ++failures;
    std::printf("%s\n", qPrintable(out.filePath(name)));
  };

  // Each look: the theme, then the language; the file names end with the look's name.
  for (const QString& mode :
       {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("light-en")}) {
    const bool dark = mode == QLatin1String("dark");
    const std::string language = mode.endsWith(QLatin1String("-en")) ? "en-US" : "zh-CN";
    zun::Context context{home.filePath(QStringLiteral(".zun-") + mode).toStdString(),
                         hostsPath.toStdString()};
    auto bridge = std::make_unique<zun::CommandBridge>(context);
    seed(*bridge, dark ? "dark" : "light", language);
    zun::ui::BridgeClient client(std::move(bridge));
    zun::ui::AppState state(client);
    // As the program makes it: the platform's watcher of the system preference, the interface
    // built once the loading screen's first frame is out.
    zun::ui::MainWindow window(state, nullptr, nullptr,
                               zun::ui::MainWindow::Build::AfterFirstFrame);
    state.setSaveFileDialog([](const QString&, const QString&) { return QString(); });
    window.show();

    if (window.loadingScreen()) window.loadingScreen()->freezeAt(560);
    save(window, QStringLiteral("loading-%1.png").arg(mode));

    bool ready = false;
    QObject::connect(&window, &zun::ui::MainWindow::ready, [&] { ready = true; });
    window.start();
    if (!waitUntil([&] { return ready; })) ++failures;
    const QSize size = window.size();

    click(window.findChild<zun::ui::Sidebar*>()->systemRow());
    waitUntil([&] {
      QFile hosts(hostsPath);
      return hosts.open(QIODevice::ReadOnly) &&
             state.editorContent() == QString::fromUtf8(hosts.readAll());
    });
    save(window, QStringLiteral("system-%1.png").arg(mode));
    // The kept versions of the hosts file, as many as the seeding left.
    click(window.systemBar()->historyButton());
    if (!waitUntil([&] { return window.backupList()->isVisible(); })) ++failures;
    save(window, QStringLiteral("history-%1.png").arg(mode));
    window.backupList()->hide();

    const auto entries = state.treeData();
    const auto rows = window.findChild<zun::ui::Sidebar*>()->entryRows();
    click(rows.first());
    save(window, QStringLiteral("entry-%1.png").arg(mode));

    // The second entry is off: its switch turns on at the click, whatever the save answers.
    click(rows.at(1)->toggle());
    settle(300);
    save(window, QStringLiteral("switch-%1.png").arg(mode));
    click(rows.at(1)->toggle());
    settle(300);

    // A long name is cut in the header; the window keeps its size.
    click(rows.last());
    save(window, QStringLiteral("long-name-%1.png").arg(mode));
    if (window.size() != size) {
      std::fprintf(stderr, "the window grew from %dx%d to %dx%d\n", size.width(), size.height(),
                   window.width(), window.height());
      ++failures;
    }
    // The entry dialog shows the long name whole, its count over the limit.
    if (const auto* item = state.findItem(state.menuId())) {
      state.onOpenHostDialog(QStringLiteral("edit"), *item);
      settle(250);
      save(window, QStringLiteral("long-name-dialog-%1.png").arg(mode));
      window.hostDialog()->onSetVisible(false);
      settle(250);
    }
    click(rows.first());

    // The list narrowed by the filter, each row counting the matches in its text.
    zun::ui::EntryFilter* filter = window.findChild<zun::ui::Sidebar*>()->filter();
    filter->open();
    filter->field()->setText(QStringLiteral("example.com"));
    if (!waitUntil([&] { return !filter->isCounting(); })) ++failures;
    save(window, QStringLiteral("filter-%1.png").arg(mode));
    filter->close();

    // The editor's find bar on a match, and on a text found nowhere.
    window.editor()->setFocus();
    window.editor()->setCursorPosition(0, 0);
    window.findBar()->open();
    window.findBar()->field()->setText(QStringLiteral("dev"));
    window.findBar()->findNext();
    save(window, QStringLiteral("find-%1.png").arg(mode));
    window.findBar()->field()->setText(QStringLiteral("staging"));
    window.findBar()->findNext();
    save(window, QStringLiteral("find-none-%1.png").arg(mode));
    window.findBar()->close();

    rightClick(rows.at(1), QPoint(139, 7));
    settle(250);
    save(window, QStringLiteral("context-menu-%1.png").arg(mode));
    state.onCloseContextMenu();
    settle(250);

    rightClick(rows.first(), QPoint(139, 7));
    settle(250);
    click(window.contextMenu()->findChild<zun::ui::ContextMenuItem*>(QStringLiteral("editItem")));
    settle(250);
    save(window, QStringLiteral("host-dialog-%1.png").arg(mode));
    // Without a title the dialog cannot save.
    window.hostDialog()->findChild<QLineEdit*>(QStringLiteral("hostTitle"))->clear();
    save(window, QStringLiteral("host-dialog-empty-%1.png").arg(mode));
    window.hostDialog()->onSetVisible(false);

    window.permissionDialog()->onSetVisible(true);
    save(window, QStringLiteral("permission-dialog-%1.png").arg(mode));
    // Cancelled: the header says the hosts file is behind until a write succeeds.
    window.permissionDialog()->cancelButton()->click();
    if (!waitUntil([&] { return window.findChild<zun::ui::Header*>()->behindMark()->isVisible(); }))
      ++failures;
    save(window, QStringLiteral("hosts-behind-%1.png").arg(mode));
    state.onRetryHostsWrite();
    if (!waitUntil(
            [&] { return !window.findChild<zun::ui::Header*>()->behindMark()->isVisible(); }))
      ++failures;

    // "重置" asks first.
    click(window.findChild<zun::ui::Header*>()->findChild<zun::ui::ToolIcon*>(
        QStringLiteral("settingsIcon")));
    settle(400);
    click(window.setting()->resetButton());
    settle(250);
    save(window, QStringLiteral("reset-confirm-%1.png").arg(mode));
    window.confirmResetBox()->cancelButton()->click();
    window.setting()->onSetVisible(false);

    window.confirmDeleteBox()->ask(entries.at(1));
    save(window, QStringLiteral("delete-confirm-%1.png").arg(mode));
    window.confirmDeleteBox()->hide();

    for (const QString& tab : {zun::ui::Setting::kThemeTab, zun::ui::Setting::kAdvancedTab,
                               zun::ui::Setting::kAboutTab}) {
      click(window.findChild<zun::ui::Header*>()->findChild<zun::ui::ToolIcon*>(
          QStringLiteral("settingsIcon")));
      window.setting()->selectTab(tab);
      settle(400);
      const QString name = tab == zun::ui::Setting::kThemeTab      ? QStringLiteral("theme")
                           : tab == zun::ui::Setting::kAdvancedTab ? QStringLiteral("advanced")
                                                                   : QStringLiteral("about");
      save(window, QStringLiteral("settings-%1-%2.png").arg(name, mode));
      // The open drop-down list is a window of its own.
      QComboBox* box = tab == zun::ui::Setting::kThemeTab      ? window.setting()->themeBox()
                       : tab == zun::ui::Setting::kAdvancedTab ? window.setting()->exportTypeBox()
                                                               : nullptr;
      if (box) {
        box->showPopup();
        settle(300);
        QWidget* popup = box->view()->window();
        if (!popup->grab().save(
                out.filePath(QStringLiteral("settings-%1-list-%2.png").arg(name, mode)))) {
          ++failures;
        }
        std::printf(
            "%s\n",
            qPrintable(out.filePath(QStringLiteral("settings-%1-list-%2.png").arg(name, mode))));
        box->hidePopup();
      }
      window.setting()->onSetVisible(false);
    }

    // The end of the advanced tab, in both write scopes; the scope is set back unsaved.
    {
      click(window.findChild<zun::ui::Header*>()->findChild<zun::ui::ToolIcon*>(
          QStringLiteral("settingsIcon")));
      window.setting()->selectTab(zun::ui::Setting::kAdvancedTab);
      auto* scope = window.setting()->findChild<QComboBox*>(QStringLiteral("writeScope"));
      auto* page = qobject_cast<QScrollArea*>(window.setting()->pages()->currentWidget());
      if (!scope || !page) ++failures;
      for (int index : {0, 1}) {
        if (!scope || !page) break;
        scope->setCurrentIndex(index);
        settle(400);
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        save(window, QStringLiteral("settings-advanced-%1-%2.png")
                         .arg(index == 0 ? QStringLiteral("file") : QStringLiteral("block"), mode));
      }
      if (scope) scope->setCurrentIndex(0);
      window.setting()->onSetVisible(false);
    }

    // After a switch to block mode: the offer to switch off the entry that copies the file.
    emit state.switchOffOffered({entries.first()});
    settle(300);
    save(window, QStringLiteral("switch-off-offer-%1.png").arg(mode));
    if (auto* box = window.findChild<QWidget*>(QStringLiteral("switchOffOfferBox"))) box->hide();

    // An entry with lines that do nothing and a name an earlier entry sends elsewhere: marks
    // beside its lines and on its row.
    client.bridge().call_and_wait(
        "write_data_json",
        entry("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b05", "预发布",
              "# 预发布环境\n10.0.0.5 dev.example.com\n10.0.0.6 *.staging.example.com\n"
              "10.0.0.7 https://staging.example.com/\n10.0.0.8\n10.0.0.9 staging.example.com\n",
              true));
    state.onGetTreeData();
    waitUntil([&] { return window.findChild<zun::ui::Sidebar*>()->entryRows().size() == 5; });
    click(window.findChild<zun::ui::Sidebar*>()->entryRows().last());
    if (!waitUntil([&] { return window.editorHints()->markedLines().size() == 4; })) ++failures;
    save(window, QStringLiteral("hints-%1.png").arg(mode));

    // The preview of the next write, then only its differing lines, then the check of a name.
    {
      // Another program changed the file since ZUN wrote it: the preview tells the difference.
      {
        QFile hosts(hostsPath);
        if (hosts.open(QIODevice::Append)) hosts.write("\n192.168.1.20 printer.lan\n");
      }
      window.actions().action(zun::ui::WindowActions::Preview)->trigger();
      auto* preview = window.findChild<zun::ui::PreviewBox*>();
      if (!preview || !waitUntil([&] { return preview->preview() != nullptr; })) ++failures;
      settle(400);
      save(window, QStringLiteral("preview-%1.png").arg(mode));
      if (auto* diff =
              preview ? preview->findChild<QAbstractButton*>(QStringLiteral("previewDiffSwitch"))
                      : nullptr) {
        diff->click();
        settle(400);
        save(window, QStringLiteral("preview-diff-%1.png").arg(mode));
        diff->click();
      }
      state.onOpenNameCheck(QStringLiteral("staging.example.com"));
      auto* check = window.findChild<zun::ui::NameCheckBox*>();
      bool answered = false;
      if (check)
        QObject::connect(check, &zun::ui::NameCheckBox::answered, [&] { answered = true; });
      if (!check || !waitUntil([&] { return answered; }, 8000)) ++failures;
      settle(300);
      save(window, QStringLiteral("name-check-%1.png").arg(mode));
      if (check) check->hide();
      if (preview) preview->hide();
    }

    emit state.errorToast(QStringLiteral("写入hosts文件失败: Read-only file system (os error 30)"));
    emit state.successToast(QStringLiteral("删除成功"));
    settle(300);
    save(window, QStringLiteral("toast-%1.png").arg(mode));
    waitUntil([&] { return window.toasts()->texts().isEmpty(); }, 10000);
    settle(800);

    // A group: three entries that are switched exclusively, named under their titles.
    {
      zun::CommandBridge other(context);
      seedGroup(other);
    }
    state.onGetTreeData();
    waitUntil([&] { return window.findChild<zun::ui::Sidebar*>()->entryRows().size() == 6; });
    const auto groupRows = window.findChild<zun::ui::Sidebar*>()->entryRows();
    click(groupRows.first());
    // The hints of the entries just written arrive a moment after the list.
    settle(800);
    save(window, QStringLiteral("group-%1.png").arg(mode));
    // Production on: development goes off at the same click.
    click(groupRows.last()->toggle());
    settle(300);
    save(window, QStringLiteral("group-switch-%1.png").arg(mode));

    // A new entry: the field's hint, and the groups in use offered from its list.
    click(window.findChild<zun::ui::Header*>()->findChild<zun::ui::ToolIcon*>(
        QStringLiteral("addIcon")));
    settle(250);
    window.hostDialog()
        ->findChild<QLineEdit*>(QStringLiteral("hostTitle"))
        ->setText(QStringLiteral("灰度环境"));
    window.hostDialog()->groupListAction()->trigger();
    settle(300);
    {
      const QString name = QStringLiteral("group-dialog-%1.png").arg(mode);
      if (!withPopup(window, window.hostDialog()->groupChoices()->popup()).save(out.filePath(name)))
        ++failures;
      std::printf("%s\n", qPrintable(out.filePath(name)));
    }
    window.hostDialog()->groupChoices()->popup()->hide();
    window.hostDialog()->onSetVisible(false);

    // The tray's menu, as the desktop shows it where the program draws it itself.
    {
      zun::ui::TrayMenu tray(state, &window);
      tray.setTheme(window.currentPalette());
      tray.menu()->popup(window.mapToGlobal(QPoint(400, 100)));
      settle(300);
      const QString name = QStringLiteral("tray-menu-%1.png").arg(mode);
      if (!tray.menu()->grab().save(out.filePath(name))) ++failures;
      std::printf("%s\n", qPrintable(out.filePath(name)));
      tray.menu()->hide();
    }

    // A write took the machine's own names out of the hosts file; the toasts above have gone.
    settle(3500);
    emit state.hints().ownNamesLost({QStringLiteral("localhost")});
    settle(300);
    save(window, QStringLiteral("lost-names-%1.png").arg(mode));

    // Remote entries: the bar above a fresh one, and a failed one with its mark on the row.
    waitUntil([&] { return window.toasts()->texts().isEmpty(); }, 15000);
    seedRemote(client.bridge());
    if (!waitUntil([&] {
          return window.findChild<zun::ui::Sidebar*>()->rowFor(
              QStringLiteral("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b08"));
        })) {
      ++failures;
    }
    click(window.findChild<zun::ui::Sidebar*>()->rowFor(
        QStringLiteral("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b07")));
    settle(200);
    save(window, QStringLiteral("remote-%1.png").arg(mode));
    click(window.findChild<zun::ui::Sidebar*>()->rowFor(
        QStringLiteral("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b08")));
    settle(200);
    save(window, QStringLiteral("remote-failed-%1.png").arg(mode));
    if (const auto* item = state.findItem(QStringLiteral("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b08"))) {
      state.onOpenHostDialog(QStringLiteral("edit"), *item);
      settle(250);
      save(window, QStringLiteral("remote-dialog-%1.png").arg(mode));
      window.hostDialog()->onSetVisible(false);
    }

    // Two files dropped onto the window: the first one's preview as an append, then as a
    // replace, then the window after its import with the count of what happened.
    waitUntil([&] { return window.toasts()->texts().isEmpty(); }, 15000);
    dropFiles(window, writeImportFiles(home.filePath(QStringLiteral("import-") + mode)));
    zun::ui::ImportDialog* import = window.importDialog();
    if (!waitUntil([&] { return import->isVisible() && !import->isPreviewing(); })) ++failures;
    save(window, QStringLiteral("import-preview-%1.png").arg(mode));
    click(import->replaceChoice());
    if (!waitUntil([&] { return !import->isPreviewing(); })) ++failures;
    save(window, QStringLiteral("import-replace-%1.png").arg(mode));
    click(import->importButton());
    if (!waitUntil([&] { return import->waitingFiles().isEmpty() && !import->isPreviewing(); }))
      ++failures;
    settle(300);
    save(window, QStringLiteral("import-next-%1.png").arg(mode));
    import->onSetVisible(false);
    settle(200);
    save(window, QStringLiteral("import-done-%1.png").arg(mode));

    // A list given a new address shows the old address's text until the new one answers. The
    // new address takes the connection and never answers; it is closed after the picture.
    waitUntil([&] { return window.toasts()->texts().isEmpty(); }, 15000);
    const QString moved = QStringLiteral("5b0e7b52-4c1a-4d55-9d7e-0f3f6c1a2b07");
    int port = 0;
    const int held = silentListener(port);
    if (const auto* item = state.findItem(moved); item && held >= 0) {
      state.onOpenHostDialog(QStringLiteral("edit"), *item);
      settle(250);
      window.hostDialog()->remoteFields()->urlField()->setText(
          QStringLiteral("http://127.0.0.1:%1/hosts/block-list.txt").arg(port));
      click(window.hostDialog()->saveButton());
      if (!waitUntil([&] { return state.remoteRefreshAsked(moved); })) ++failures;
      settle(200);
      save(window, QStringLiteral("remote-moved-%1.png").arg(mode));
    } else {
      ++failures;
    }
    if (held >= 0) ::close(held);
    waitUntil([&] { return !state.remoteRefreshAsked(moved); }, 10000);
  }
  return failures == 0 ? 0 : 1;
}
