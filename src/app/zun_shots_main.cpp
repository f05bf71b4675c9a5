// zun-shots: renders the real window offscreen with fixture data and writes PNG files, so the
// interface can be looked at without a desktop. Usage: zun-shots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app_state.h"
#include "bridge_client.h"
#include "context_menu.h"
#include "dialogs.h"
#include "loading_screen.h"
#include "main_window.h"
#include "settings_panel.h"
#include "sidebar.h"
#include "system_theme.h"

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
  auto config = bridge.call_and_wait("get_config", OrderedJson::object());
  if (config) {
    (*config)["theme"]["theme"] = theme;
    (*config)["theme"]["language"] = language;
    bridge.call_and_wait("update_config", OrderedJson{{"config", *config}});
  }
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
    auto* system = new zun::ui::FixedThemeWatcher(dark);
    zun::ui::MainWindow window(state, system);
    system->setParent(&window);
    state.setSaveFileDialog([](const QString&, const QString&) { return QString(); });
    window.show();

    window.loadingScreen()->freezeAt(560);
    save(window, QStringLiteral("loading-%1.png").arg(mode));

    bool ready = false;
    QObject::connect(&window, &zun::ui::MainWindow::ready, [&] { ready = true; });
    window.start();
    if (!waitUntil([&] { return ready; })) ++failures;

    state.onChangeMenuId(zun::ui::AppState::ROOT_ID);
    waitUntil([&] {
      QFile hosts(hostsPath);
      return hosts.open(QIODevice::ReadOnly) &&
             state.editorContent() == QString::fromUtf8(hosts.readAll());
    });
    save(window, QStringLiteral("system-%1.png").arg(mode));

    const auto entries = state.treeData();
    state.onChangeMenuId(entries.first().id);
    save(window, QStringLiteral("entry-%1.png").arg(mode));

    state.onHandleContextMenu(QPoint(140, 160), window.size(), entries.at(1));
    settle(250);
    save(window, QStringLiteral("context-menu-%1.png").arg(mode));
    state.onCloseContextMenu();
    settle(250);

    state.onOpenHostDialog(QStringLiteral("edit"), entries.first());
    save(window, QStringLiteral("host-dialog-%1.png").arg(mode));
    window.hostDialog()->onSetVisible(false);

    window.permissionDialog()->onSetVisible(true);
    save(window, QStringLiteral("permission-dialog-%1.png").arg(mode));
    window.permissionDialog()->onSetVisible(false);

    window.confirmDeleteBox()->ask(entries.at(1));
    save(window, QStringLiteral("delete-confirm-%1.png").arg(mode));
    window.confirmDeleteBox()->hide();

    for (const QString& tab : {zun::ui::Setting::kThemeTab, zun::ui::Setting::kAdvancedTab,
                               zun::ui::Setting::kAboutTab}) {
      state.onOpenSetting();
      window.setting()->selectTab(tab);
      settle(400);
      const QString name = tab == zun::ui::Setting::kThemeTab      ? QStringLiteral("theme")
                           : tab == zun::ui::Setting::kAdvancedTab ? QStringLiteral("advanced")
                                                                   : QStringLiteral("about");
      save(window, QStringLiteral("settings-%1-%2.png").arg(name, mode));
      window.setting()->onSetVisible(false);
    }

    emit state.errorToast(QStringLiteral("写入hosts文件失败: Read-only file system (os error 30)"));
    emit state.successToast(QStringLiteral("删除成功"));
    settle(300);
    save(window, QStringLiteral("toast-%1.png").arg(mode));
  }
  return failures == 0 ? 0 : 1;
}
