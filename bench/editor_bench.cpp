// Responsiveness of the hosts editor on a half-million-line block list: opening it and typing into
// it, the editor alone and the whole window over the real command bridge. What matters is the
// longest time the GUI thread is busy with one thing, so each benchmark reports that as a counter,
// beside the same measured on a ten-line text in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <future>
#include <memory>
#include <string>

#include "command_bridge.h"
#include "gui_support.h"
#include "loopback_server.h"
#include "ui/editor/code_editor.h"
#include "ui/overlays/preview_box.h"
#include "ui/window/main_window.h"
#include "ui/window/window_actions.h"

namespace {

using zun::bench::BenchHome;
using zun::bench::BenchWindow;
using zun::bench::blockList;
using zun::bench::timedApp;
using zun::bench::typeLetter;
using zun::bench::waitFor;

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
    typeLetter(editor.get(), i);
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
struct WindowTypingCost {
  double longestMs = 0;
  double afterFirstMs = 0;
  double firstMs = 0;
  double lastTextMs = 0;  // last keystroke until the hosts file held the last text
  bool ok = false;
};

WindowTypingCost typeIntoWindow(const QString& text, int characters, int intervalMs) {
  WindowTypingCost cost;
  BenchHome home;
  if (!home.seed(text)) return cost;
  BenchWindow shown(home);
  zun::ui::MainWindow& window = shown.window();
  window.start();
  zun::ui::CodeEditor* editor = nullptr;
  if (!waitFor(
          [&] {
            editor = window.editor();
            return shown.ready() && editor && editor->lines() > 1;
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
    typeLetter(editor, i);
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

// How long the GUI thread stalls while the window takes a long text in and shows it.
struct ShownCost {
  double longestMs = 0;     // the longest single event on the GUI thread
  double untilShownMs = 0;  // until the editor showed the text
  bool ok = false;
};

// Measures the long text and the ten-line one in every iteration; reports the longest stall with
// the long one beside the longest with the short one, and the longest wait until it was shown.
void reportShownStall(benchmark::State& state, const QString& text,
                      ShownCost (*measure)(const QString&), const char* failure) {
  const QString small = blockList(10);
  ShownCost worst;
  ShownCost baseline;
  for (auto _ : state) {
    const ShownCost cost = measure(text);
    const ShownCost base = measure(small);
    if (!cost.ok || !base.ok) {
      state.SkipWithError(failure);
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

// Opening the window on a store whose first entry is the long list: the list read and the entry
// shown. Reports the longest single event on the GUI thread from the start of loading until the
// editor shows the entry and a half second has passed, beside the same for a ten-line entry.
ShownCost openStoreInWindow(const QString& text) {
  ShownCost cost;
  BenchHome home;
  if (!home.seed(text)) return cost;
  BenchWindow shown(home);
  zun::ui::MainWindow& window = shown.window();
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
  reportShownStall(state, blockList(static_cast<int>(state.range(0))), openStoreInWindow,
                   "the editor never showed the entry");
}
// The preview of the next write over the long list: composed, attributed, checked and compared
// with the file on a worker, then shown. Reports the longest single event on the GUI thread from
// the press of the action until the preview's text is in, its first frame drawn and a half second
// has passed, beside the same for a ten-line entry.
ShownCost openPreviewInWindow(const QString& text) {
  ShownCost cost;
  BenchHome home;
  if (!home.seed(text)) return cost;
  BenchWindow shown(home);
  zun::ui::MainWindow& window = shown.window();
  window.start();
  const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
  if (!waitFor([&] { return shown.ready() && window.editor()->lines() >= lines; }, 60000)) {
    return cost;
  }
  drain(300);
  timedApp()->resetLongest();
  QElapsedTimer timer;
  timer.start();
  window.actions().action(zun::ui::WindowActions::Preview)->trigger();
  auto* box = window.findChild<zun::ui::PreviewBox*>();
  auto* editor =
      box ? box->findChild<zun::ui::CodeEditor*>(QStringLiteral("previewEditor")) : nullptr;
  cost.ok = editor && waitFor(
                          [&] {
                            return box->preview() != nullptr && !editor->isLoading() &&
                                   editor->lines() >= lines;
                          },
                          60000);
  cost.untilShownMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  double longest = timedApp()->longestMs();
  timer.restart();
  if (cost.ok) benchmark::DoNotOptimize(window.grab().cacheKey());
  longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  cost.longestMs = std::max(longest, drain(500));
  return cost;
}

void BM_OpenPreviewInWindow(benchmark::State& state) {
  reportShownStall(state, blockList(static_cast<int>(state.range(0))), openPreviewInWindow,
                   "the preview never showed the text");
}
BENCHMARK(BM_OpenPreviewInWindow)
    ->Arg(500000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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

ShownCost refreshInWindow(const QString& text) {
  ShownCost cost;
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
  BenchHome home;
  const zun::OrderedJson remote{{"id", "3f0c6a52-9b1e-4c8a-a7d2-5e4f1b2c3d4f"},
                                {"name", "block list"},
                                {"content", ""},
                                {"status", "on"},
                                {"url", server.url("/hosts.txt")},
                                {"refreshSeconds", 86400}};
  const zun::OrderedJson local{{"id", "3f0c6a52-9b1e-4c8a-a7d2-5e4f1b2c3d50"},
                               {"name", "dev"},
                               {"content", "127.0.0.1 dev.local\n"},
                               {"status", "on"}};
  if (!home.seedEntries({remote, local})) return cost;
  BenchWindow shown(home);
  zun::ui::MainWindow& window = shown.window();
  zun::ui::AppState& state = shown.state();
  window.start();
  const bool started =
      waitFor([&] { return shown.ready() && state.remoteRefreshRunning(); }, 60000);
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
  reportShownStall(state, text, refreshInWindow, "the editor never showed the fetched list");
  state.counters["list_MB"] = static_cast<double>(text.toUtf8().size()) / 1e6;
}
BENCHMARK(BM_BackgroundRefreshInWindow)
    ->Arg(170000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zun::bench::runGuiBenchmarks(argc, argv);
}
