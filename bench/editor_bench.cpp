// Responsiveness of the hosts editor on a half-million-line block list: opening it and typing into
// it, the editor alone and the whole window over the real command bridge. What matters is the
// longest time the GUI thread is busy with one thing, so each benchmark reports that as a counter,
// beside the same measured on a ten-line text in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>

#include "app_state.h"
#include "bridge_client.h"
#include "code_editor.h"
#include "command_bridge.h"
#include "loopback_server.h"
#include "main_window.h"
#include "system_theme.h"

namespace {

// Times every event it delivers from the event loop, nested deliveries inside the outer one.
// With ZUN_BENCH_STALLS set, names each event that took longer than a frame on standard error.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    QElapsedTimer timer;
    timer.start();
    const QEvent::Type type = event->type();
    const QByteArray name = receiver->metaObject()->className();
    const bool result = QApplication::notify(receiver, event);
    const qint64 took = timer.nsecsElapsed();
    longest_ = std::max(longest_, took);
    if (took > 16'000'000 && logStalls_) {
      std::fprintf(stderr, "stall: %.1f ms, event %d to a %s\n", static_cast<double>(took) / 1e6,
                   static_cast<int>(type), name.constData());
    }
    --depth_;
    return result;
  }

  void resetLongest() { longest_ = 0; }
  double longestMs() const { return static_cast<double>(longest_) / 1e6; }

 private:
  int depth_ = 0;
  qint64 longest_ = 0;
  bool logStalls_ = qEnvironmentVariableIsSet("ZUN_BENCH_STALLS");
};

TimedApplication* timedApp() {
  return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Block-list lines, a comment heading every thousand and a blank line now and then.
QString blockList(int lines) {
  QString text;
  text.reserve(static_cast<qsizetype>(lines) * 32);
  for (int i = 0; i < lines; ++i) {
    if (i % 1000 == 0) {
      text += QStringLiteral("# section %1\n").arg(i / 1000);
    } else if (i % 250 == 7) {
      text += QLatin1Char('\n');
    } else {
      text += QStringLiteral("0.0.0.0 host-%1.example.com\n").arg(i);
    }
  }
  return text;
}

std::unique_ptr<zun::ui::CodeEditor> shownEditor() {
  auto editor = std::make_unique<zun::ui::CodeEditor>();
  editor->resize(640, 480);
  editor->show();
  QCoreApplication::processEvents();
  return editor;
}

// Lets the editor's background work (wrapping the lines out of view) run for a while; returns
// the longest single event meanwhile.
double drain(int ms) {
  timedApp()->resetLongest();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return timedApp()->longestMs();
}

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct OpenCost {
  double openMs;        // the longest stretch the GUI thread is busy while the text goes in
  double backgroundMs;  // the longest event in the half second after
};

// A long text goes into the editor over several events; the figure is the longest of them, or of
// the setText call itself, or of the first paint once it is all in.
OpenCost openText(const QString& text) {
  auto editor = shownEditor();
  QElapsedTimer timer;
  timer.start();
  editor->setText(text);
  double openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  timedApp()->resetLongest();
  waitFor([&] { return !editor->isLoading(); }, 60000);
  openMs = std::max(openMs, timedApp()->longestMs());
  timer.restart();
  const QPixmap frame = editor->grab();
  openMs = std::max(openMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  benchmark::DoNotOptimize(frame.cacheKey());
  return {openMs, drain(500)};
}

struct TypingCost {
  double longestMs;
  double afterFirstMs;  // the longest once the first keystroke has warmed the buffers up
  double meanMs;
};

TypingCost typeInto(const QString& text, int characters) {
  auto editor = shownEditor();
  // As the window takes each change: a reader of the text for a save made on another thread.
  std::size_t reportedSize = 0;
  QObject::connect(editor.get(), &zun::ui::CodeEditor::edited,
                   [&reportedSize, &editor] { reportedSize += editor->utf8Reader() ? 1 : 0; });
  editor->setText(text);
  waitFor([&] { return !editor->isLoading(); }, 60000);
  editor->grab();
  drain(300);
  // Type in the middle of the text, where the buffer has the most to move.
  editor->setCursorPosition(editor->lines() / 2, 0);
  editor->ensureCursorVisible();
  QCoreApplication::processEvents();

  timedApp()->resetLongest();
  double firstMs = 0;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < characters; ++i) {
    if (i == 1) {
      firstMs = timedApp()->longestMs();
      timedApp()->resetLongest();
    }
    const QChar c = QLatin1Char(static_cast<char>('a' + i % 26));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor.get(), &press);
    QApplication::sendEvent(editor.get(), &release);
    QCoreApplication::processEvents();
  }
  const double totalMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  benchmark::DoNotOptimize(reportedSize);
  const double afterFirstMs = timedApp()->longestMs();
  return {std::max(firstMs, afterFirstMs), afterFirstMs, totalMs / characters};
}

void BM_OpenBlockList(benchmark::State& state) {
  const QString text = blockList(static_cast<int>(state.range(0)));
  const QString small = blockList(10);
  OpenCost worst{0, 0};
  OpenCost baseline{0, 0};
  for (auto _ : state) {
    const OpenCost cost = openText(text);
    state.SetIterationTime(cost.openMs / 1e3);
    worst.openMs = std::max(worst.openMs, cost.openMs);
    worst.backgroundMs = std::max(worst.backgroundMs, cost.backgroundMs);
    const OpenCost base = openText(small);
    baseline.openMs = std::max(baseline.openMs, base.openMs);
    baseline.backgroundMs = std::max(baseline.backgroundMs, base.backgroundMs);
  }
  state.counters["stall_ms"] = worst.openMs;
  state.counters["floor_ms"] = baseline.openMs;
  state.counters["bg_stall_ms"] = worst.backgroundMs;
  state.counters["bg_floor_ms"] = baseline.backgroundMs;
}
BENCHMARK(BM_OpenBlockList)
    ->Arg(500000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_TypeIntoBlockList(benchmark::State& state) {
  const QString text = blockList(static_cast<int>(state.range(0)));
  const QString small = blockList(10);
  TypingCost worst{0, 0, 0};
  TypingCost baseline{0, 0, 0};
  for (auto _ : state) {
    const TypingCost cost = typeInto(text, 100);
    state.SetIterationTime(cost.meanMs * 100 / 1e3);
    worst.longestMs = std::max(worst.longestMs, cost.longestMs);
    worst.afterFirstMs = std::max(worst.afterFirstMs, cost.afterFirstMs);
    worst.meanMs = std::max(worst.meanMs, cost.meanMs);
    const TypingCost base = typeInto(small, 100);
    baseline.longestMs = std::max(baseline.longestMs, base.longestMs);
    baseline.meanMs = std::max(baseline.meanMs, base.meanMs);
  }
  state.counters["stall_ms"] = worst.longestMs;
  state.counters["floor_ms"] = baseline.longestMs;
  state.counters["later_stall_ms"] = worst.afterFirstMs;
  state.counters["key_ms"] = worst.meanMs;
  state.counters["key_floor_ms"] = baseline.meanMs;
}
BENCHMARK(BM_TypeIntoBlockList)
    ->Arg(500000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole way of a keystroke: the window's editor, the shared state and the real command bridge,
// saving into a temporary data directory and a temporary hosts file. Keys come at 20 a second, as
// a quick typist's would; the timing runs on until the hosts file holds the last text and the
// window has looked at the store once more, so every piece of work a keystroke causes is in it.
class WindowHome {
 public:
  WindowHome() {
    context_.data_dir = dir_.filePath(QStringLiteral(".zun")).toStdString();
    context_.hosts_path = dir_.filePath(QStringLiteral("hosts")).toStdString();
  }
  const zun::Context& context() const { return context_; }
  qint64 hostsSize() const { return QFileInfo(QString::fromStdString(context_.hosts_path)).size(); }

  // One enabled entry holding `text`.
  bool seed(const QString& text) const {
    zun::CommandBridge bridge(context_);
    if (!bridge.call_and_wait("init_data", zun::OrderedJson::object())) return false;
    zun::OrderedJson data{{"id", "3f0c6a52-9b1e-4c8a-a7d2-5e4f1b2c3d4e"},
                          {"name", "block list"},
                          {"content", text.toStdString()},
                          {"status", "on"}};
    return bool(bridge.call_and_wait("write_data_json", zun::OrderedJson{{"data", data}}));
  }

 private:
  QTemporaryDir dir_;
  zun::Context context_;
};

struct WindowTypingCost {
  double longestMs = 0;
  double afterFirstMs = 0;
  double firstMs = 0;
  double lastTextMs = 0;  // last keystroke until the hosts file held the last text
  bool ok = false;
};

WindowTypingCost typeIntoWindow(const QString& text, int characters, int intervalMs) {
  WindowTypingCost cost;
  WindowHome home;
  if (!home.seed(text)) return cost;
  zun::ui::BridgeClient client(std::make_unique<zun::CommandBridge>(home.context()));
  zun::ui::AppState state(client);
  auto* system = new zun::ui::FixedThemeWatcher(false);
  zun::ui::MainWindow window(state, system);
  system->setParent(&window);
  bool ready = false;
  QObject::connect(&window, &zun::ui::MainWindow::ready, [&ready] { ready = true; });
  window.show();
  window.start();
  zun::ui::CodeEditor* editor = nullptr;
  if (!waitFor(
          [&] {
            editor = window.editor();
            return ready && editor && editor->lines() > 1;
          },
          60000)) {
    return cost;
  }
  drain(500);
  // In the middle of the text, on a line of its own kind (a comment), so that duplicate removal
  // cannot take the typed characters away again.
  editor->setFocus();
  editor->setCursorPosition(editor->lines() / 2, 0);
  editor->ensureCursorVisible();
  QCoreApplication::processEvents();
  const qint64 before = home.hostsSize();

  timedApp()->resetLongest();
  QElapsedTimer lastKey;
  for (int i = 0; i < characters; ++i) {
    if (i == 1) {
      cost.firstMs = timedApp()->longestMs();
      timedApp()->resetLongest();
    }
    const QChar c = QLatin1Char(static_cast<char>('a' + i % 26));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &press);
    QApplication::sendEvent(editor, &release);
    lastKey.start();
    if (i + 1 < characters) {
      QElapsedTimer pause;
      pause.start();
      while (pause.elapsed() < intervalMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
    }
  }
  cost.ok = waitFor([&] { return home.hostsSize() == before + characters; }, 60000);
  cost.lastTextMs = static_cast<double>(lastKey.nsecsElapsed()) / 1e6;
  // The window looks at the store again once its own writes have settled.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  cost.afterFirstMs = timedApp()->longestMs();
  cost.longestMs = std::max(cost.firstMs, cost.afterFirstMs);
  return cost;
}

void BM_TypeIntoWindow(benchmark::State& state) {
  const QString text = blockList(static_cast<int>(state.range(0)));
  const QString small = blockList(10);
  constexpr int kCharacters = 40;
  constexpr int kIntervalMs = 50;
  WindowTypingCost worst;
  WindowTypingCost baseline;
  for (auto _ : state) {
    const WindowTypingCost cost = typeIntoWindow(text, kCharacters, kIntervalMs);
    const WindowTypingCost base = typeIntoWindow(small, kCharacters, kIntervalMs);
    if (!cost.ok || !base.ok) {
      state.SkipWithError("the hosts file never held the typed text");
      break;
    }
    state.SetIterationTime(cost.longestMs / 1e3);
    worst.longestMs = std::max(worst.longestMs, cost.longestMs);
    worst.afterFirstMs = std::max(worst.afterFirstMs, cost.afterFirstMs);
    worst.firstMs = std::max(worst.firstMs, cost.firstMs);
    worst.lastTextMs = std::max(worst.lastTextMs, cost.lastTextMs);
    baseline.longestMs = std::max(baseline.longestMs, base.longestMs);
  }
  state.counters["stall_ms"] = worst.longestMs;
  state.counters["floor_ms"] = baseline.longestMs;
  state.counters["later_stall_ms"] = worst.afterFirstMs;
  state.counters["first_key_ms"] = worst.firstMs;
  state.counters["last_text_ms"] = worst.lastTextMs;
}
BENCHMARK(BM_TypeIntoWindow)
    ->Arg(500000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Opening the window on a store whose first entry is the long list: the list read and the entry
// shown. Reports the longest single event on the GUI thread from the start of loading until the
// editor shows the entry and a half second has passed, beside the same for a ten-line entry.
struct OpenWindowCost {
  double longestMs = 0;
  double untilShownMs = 0;
  bool ok = false;
};

OpenWindowCost openStoreInWindow(const QString& text) {
  OpenWindowCost cost;
  WindowHome home;
  if (!home.seed(text)) return cost;
  zun::ui::BridgeClient client(std::make_unique<zun::CommandBridge>(home.context()));
  zun::ui::AppState state(client);
  auto* system = new zun::ui::FixedThemeWatcher(false);
  zun::ui::MainWindow window(state, system);
  system->setParent(&window);
  window.show();
  drain(300);
  const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
  timedApp()->resetLongest();
  QElapsedTimer timer;
  timer.start();
  window.start();
  cost.ok = waitFor([&] { return window.editor() && window.editor()->lines() >= lines; }, 60000);
  cost.untilShownMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const double loading = timedApp()->longestMs();
  cost.longestMs = std::max(loading, drain(500));
  return cost;
}

void BM_OpenStoreInWindow(benchmark::State& state) {
  const QString text = blockList(static_cast<int>(state.range(0)));
  const QString small = blockList(10);
  OpenWindowCost worst;
  OpenWindowCost baseline;
  for (auto _ : state) {
    const OpenWindowCost cost = openStoreInWindow(text);
    const OpenWindowCost base = openStoreInWindow(small);
    if (!cost.ok || !base.ok) {
      state.SkipWithError("the editor never showed the entry");
      break;
    }
    state.SetIterationTime(cost.longestMs / 1e3);
    worst.longestMs = std::max(worst.longestMs, cost.longestMs);
    worst.untilShownMs = std::max(worst.untilShownMs, cost.untilShownMs);
    baseline.longestMs = std::max(baseline.longestMs, base.longestMs);
  }
  state.counters["stall_ms"] = worst.longestMs;
  state.counters["floor_ms"] = baseline.longestMs;
  state.counters["shown_ms"] = worst.untilShownMs;
}
BENCHMARK(BM_OpenStoreInWindow)
    ->Arg(500000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A background refresh while the window runs: a remote entry, selected and never fetched, gets a
// long list from a server on 127.0.0.1. The refresh starts with the window, and the server holds
// its answer until the window is ready and has settled. Reports the longest single event on the
// GUI thread from then until the editor shows the fetched list and a half second has passed,
// beside the same for a ten-line list: the transfer, the store, the window taking the stored list
// in and the editor taking the text.
struct RefreshWindowCost {
  double longestMs = 0;
  double untilShownMs = 0;
  bool ok = false;
};

RefreshWindowCost refreshInWindow(const QString& text) {
  RefreshWindowCost cost;
  const std::string body = text.toStdString();
  std::promise<void> answer;
  const std::shared_future<void> answered = answer.get_future().share();
  zun::test::LoopbackServer server([&body, answered](const zun::test::HttpRequest&) {
    answered.wait();
    zun::test::HttpResponse response;
    response.body = body;
    response.headers = {{"Content-Type", "text/plain"}};
    return response;
  });
  WindowHome home;
  {
    zun::CommandBridge bridge(home.context());
    if (!bridge.call_and_wait("init_data", zun::OrderedJson::object())) return cost;
    zun::OrderedJson remote{{"id", "3f0c6a52-9b1e-4c8a-a7d2-5e4f1b2c3d4f"},
                            {"name", "block list"},
                            {"content", ""},
                            {"status", "on"},
                            {"url", server.url("/hosts.txt")},
                            {"refreshSeconds", 86400}};
    zun::OrderedJson local{{"id", "3f0c6a52-9b1e-4c8a-a7d2-5e4f1b2c3d50"},
                           {"name", "dev"},
                           {"content", "127.0.0.1 dev.local\n"},
                           {"status", "on"}};
    for (const auto& entry : {remote, local}) {
      if (!bridge.call_and_wait("write_data_json", zun::OrderedJson{{"data", entry}})) return cost;
    }
  }
  zun::ui::BridgeClient client(std::make_unique<zun::CommandBridge>(home.context()));
  zun::ui::AppState state(client);
  auto* system = new zun::ui::FixedThemeWatcher(false);
  zun::ui::MainWindow window(state, system);
  system->setParent(&window);
  bool ready = false;
  QObject::connect(&window, &zun::ui::MainWindow::ready, [&ready] { ready = true; });
  window.show();
  window.start();
  const bool started = waitFor([&] { return ready && state.remoteRefreshRunning(); }, 60000);
  drain(500);
  const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
  timedApp()->resetLongest();
  QElapsedTimer timer;
  timer.start();
  answer.set_value();
  if (!started) return cost;
  cost.ok = waitFor(
      [&] {
        return window.editor() && window.editor()->lines() >= lines &&
               !window.editor()->isLoading() && !state.remoteRefreshRunning();
      },
      60000);
  cost.untilShownMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const double refreshing = timedApp()->longestMs();
  cost.longestMs = std::max(refreshing, drain(500));
  return cost;
}

void BM_BackgroundRefreshInWindow(benchmark::State& state) {
  // About 5 MB: lines of 27 to 32 bytes.
  const QString text = blockList(static_cast<int>(state.range(0)));
  const QString small = blockList(10);
  RefreshWindowCost worst;
  RefreshWindowCost baseline;
  for (auto _ : state) {
    const RefreshWindowCost cost = refreshInWindow(text);
    const RefreshWindowCost base = refreshInWindow(small);
    if (!cost.ok || !base.ok) {
      state.SkipWithError("the editor never showed the fetched list");
      break;
    }
    state.SetIterationTime(cost.longestMs / 1e3);
    worst.longestMs = std::max(worst.longestMs, cost.longestMs);
    worst.untilShownMs = std::max(worst.untilShownMs, cost.untilShownMs);
    baseline.longestMs = std::max(baseline.longestMs, base.longestMs);
  }
  state.counters["stall_ms"] = worst.longestMs;
  state.counters["floor_ms"] = baseline.longestMs;
  state.counters["shown_ms"] = worst.untilShownMs;
  state.counters["list_MB"] = static_cast<double>(text.toUtf8().size()) / 1e6;
}
BENCHMARK(BM_BackgroundRefreshInWindow)
    ->Arg(170000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
