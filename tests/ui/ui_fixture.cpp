/*
 * Builds what the interface tests stand on: a temporary home, command lists with one command
 * replaced or recorded, and a whole interface over them. Entries and settings are stored through
 * the program's own commands, so a test starts from files in the form the program writes. Seed the
 * home before starting the interface, which loads what is stored, and declare it first so that it
 * outlives the interface.
 */
#include "ui_fixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace zun::test {

// HOME belongs to the whole process, so the old value is saved in the initialiser, before the body
// replaces it. Homes that overlap must go in the reverse order of their making.
UiHome::UiHome() : savedHome_(qgetenv("HOME")) {
  qputenv("HOME", dir_.path().toUtf8());
  context_.data_dir = dir_.filePath(QStringLiteral(".zun")).toStdString();
  context_.hosts_path = dir_.filePath(QStringLiteral("hosts")).toStdString();
  context_.host_conf_path = dir_.filePath(QStringLiteral("host.conf")).toStdString();
  writeHosts("127.0.0.1 localhost\n");
}

UiHome::UiHome(std::initializer_list<ui::EntryItem> entries, const Theme& theme) : UiHome() {
  seed(entries);
  // Without a language the mode and colour are ignored too. Seeding comes first because it lays
  // out the data that setTheme changes.
  if (!theme.language.empty()) setTheme(theme.language, theme.theme, theme.color);
}

UiHome::~UiHome() {
  // This runs before the members are destroyed, so HOME has left the temporary directory by the
  // time that is removed.
  qputenv("HOME", savedHome_);
}

QString UiHome::dataFile(const QString& relative) const {
  return QString::fromStdString(context_.data_dir) + QLatin1Char('/') + relative;
}

QString UiHome::hostsText() const {
  return readFile(hostsPath());
}

void UiHome::writeHosts(const QByteArray& bytes) const {
  QFile file(hostsPath());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

void UiHome::writeHostConf(const QByteArray& bytes) const {
  QFile file(QString::fromStdString(context_.host_conf_path));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

void UiHome::seed(const std::vector<ui::EntryItem>& entries) const {
  CommandBridge bridge(context_);
  // The directory must be laid out before an entry can be stored, so an empty list is still
  // useful. Each call is waited for, which stores the entries in the order given.
  bridge.call_and_wait("init_data", OrderedJson::object());
  for (const ui::EntryItem& item : entries) {
    OrderedJson data{{"id", item.id.toStdString()},
                     {"name", item.name.toStdString()},
                     {"content", item.content.toStdString()},
                     {"status", item._status ? "on" : "off"}};
    bridge.call_and_wait("write_data_json", OrderedJson{{"data", data}});
  }
}

void UiHome::setTheme(const std::string& language, const std::string& theme,
                      const std::string& color) const {
  CommandBridge bridge(context_);
  // The whole configuration is read and written back with three fields changed, so the other
  // settings stay as they were.
  auto config = bridge.call_and_wait("get_config", OrderedJson::object());
  if (!config) return;
  (*config)["theme"]["language"] = language;
  (*config)["theme"]["theme"] = theme;
  (*config)["theme"]["themeColor"] = color;
  bridge.call_and_wait("update_config", OrderedJson{{"config", *config}});
}

std::vector<CommandSpec> commandsWith(
    const std::string& name, std::function<Outcome(const Context&, const CallArgs&)> body) {
  auto commands = default_commands();
  for (auto& command : commands) {
    // A name that matches no command leaves the list as the defaults.
    if (command.name == name) command.body = body;
  }
  return commands;
}

void record(std::vector<CommandSpec>& commands, const std::string& name,
            std::shared_ptr<Recorder> recorder,
            std::function<Outcome(const Context&, const CallArgs&)> body) {
  for (auto& command : commands) {
    if (command.name != name) continue;
    // The old body is copied before the wrapper takes its place; otherwise the wrapper would call
    // itself without end.
    auto inner = body ? body : command.body;
    command.body = [recorder, inner](const Context& context, const CallArgs& args) {
      {
        // The lock covers only the noting of the arguments, so a slow body does not hold up size()
        // or snapshot(). A call counts from its start, even if it fails later.
        std::lock_guard lock(recorder->mutex);
        recorder->calls.push_back(args.values);
      }
      return inner(context, args);
    };
  }
}

std::vector<CommandSpec> recording(const std::string& name, std::shared_ptr<Recorder> recorder) {
  auto commands = default_commands();
  record(commands, name, std::move(recorder));
  return commands;
}

Interface::Interface(const UiHome& home, std::vector<CommandSpec> commands)
    : client(std::make_unique<CommandBridge>(home.context(), std::move(commands))),
      state(client),
      system(new ui::FixedThemeWatcher(false)),
      window(state, system) {
  // The window now owns the watcher. As the last member it is destroyed first, while the state it
  // uses still exists.
  system->setParent(&window);
  // Answers at once, so no file dialog opens and holds up a test.
  state.setSaveFileDialog([](const QString&, const QString&) { return QString(); });
}

bool Interface::startAndWait() {
  QSignalSpy ready(&window, &ui::MainWindow::ready);
  window.show();
  window.start();
  // wait() notices only signals sent after it is called. If ready came earlier, the missing
  // loading screen decides.
  return ready.wait(10000) || !window.loadingScreen();
}

QString readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty text.
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace zun::test
