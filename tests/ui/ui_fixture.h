#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/command_bridge.h"
#include "ui/look/system_theme.h"
#include "ui/overlays/confirm_delete_box.h"
#include "ui/overlays/handler_host_dialog.h"
#include "ui/overlays/permission_dialog.h"
#include "ui/state/app_state.h"
#include "ui/state/bridge_client.h"
#include "ui/window/main_window.h"

namespace zun::test {

// The entries most interface tests start from: two on, one off. A test that uses them says
// `using namespace zun::test::entries;`.
namespace entries {
inline const ui::EntryItem kDev{"0d5c8a3e-1111-4a4a-8b8b-000000000001", "dev",
                                "127.0.0.1 dev.local", "on", true};
inline const ui::EntryItem kTest{"0d5c8a3e-1111-4a4a-8b8b-000000000002", "test",
                                 "10.0.0.2 test.local", "off", false};
inline const ui::EntryItem kAds{"0d5c8a3e-1111-4a4a-8b8b-000000000003", "ads",
                                "0.0.0.0 ads.example", "on", true};
}  // namespace entries

// A temporary home for one interface test: HOME points into it, the data directory is its ".zun"
// and the "system" hosts file and resolver configuration files beside it. Never the real
// /etc/hosts, /etc/host.conf or ~/.zun.
class UiHome {
 public:
  // The stored theme settings a test starts from; an empty language leaves the defaults.
  struct Theme {
    std::string language;
    std::string theme;
    std::string color;
  };

  UiHome();
  // A home seeded with `entries` and, when given, `theme` — the start most tests share.
  explicit UiHome(std::initializer_list<ui::EntryItem> entries, const Theme& theme = {});
  ~UiHome();
  UiHome(const UiHome&) = delete;
  UiHome& operator=(const UiHome&) = delete;

  const Context& context() const { return context_; }
  QString hostsPath() const { return QString::fromStdString(context_.hosts_path); }
  QString dataFile(const QString& relative) const;
  QString hostsText() const;
  void writeHosts(const QByteArray& bytes) const;
  // The resolver's configuration beside it; until written there is none, which reads as "multi
  // off".
  void writeHostConf(const QByteArray& bytes) const;

  // Lays out the data directory and stores entries directly through a bridge of its own.
  void seed(const std::vector<ui::EntryItem>& entries) const;
  // Changes the stored theme settings (after seed).
  void setTheme(const std::string& language, const std::string& theme,
                const std::string& color) const;

 private:
  QTemporaryDir dir_;
  QByteArray savedHome_;
  Context context_;
};

// Replaces one command's body, e.g. to answer with an error the real layer cannot give here.
std::vector<CommandSpec> commandsWith(const std::string& name,
                                      std::function<Outcome(const Context&, const CallArgs&)> body);

// The arguments of every call a command's body received, in the order the bodies ran.
struct Recorder {
  std::mutex mutex;
  std::vector<OrderedJson> calls;
  std::vector<OrderedJson> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

// Wraps one command's body so that its calls are recorded; `body` replaces the real one if given.
void record(std::vector<CommandSpec>& commands, const std::string& name,
            std::shared_ptr<Recorder> recorder,
            std::function<Outcome(const Context&, const CallArgs&)> body = {});

// Holds a command body until opened; opens by itself when it goes, so no test leaves a worker
// waiting forever.
class Gate {
 public:
  Gate() : opened_(promise_.get_future().share()) {}
  ~Gate() { open(); }
  void open() {
    if (!isOpen_.exchange(true)) promise_.set_value();
  }
  void wait() const { opened_.wait(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> opened_;
  std::atomic<bool> isOpen_{false};
};

// The real commands with one of them recorded.
std::vector<CommandSpec> recording(const std::string& name, std::shared_ptr<Recorder> recorder);

// The interface as the program assembles it, over a bridge in the given home.
struct Interface {
  explicit Interface(const UiHome& home, std::vector<CommandSpec> commands = default_commands());
  ui::BridgeClient client;
  ui::AppState state;
  ui::FixedThemeWatcher* system;  // the operating system's preference, light at first
  ui::MainWindow window;
  // Shows the window, runs the start-up sequence and waits until the loading screen is gone.
  bool startAndWait();
};

QString readFile(const QString& path);

}  // namespace zun::test
