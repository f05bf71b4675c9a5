// Finding on a half-million-line block list: the filter over the entry list, from a key typed into
// its field until the rows show the answer, and the editor's find bar, from Enter until the next
// match is selected. Each beside the same on a ten-line entry in the same run.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "gui_support.h"
#include "ui/editor/code_editor.h"
#include "ui/editor/find_bar.h"
#include "ui/list/entry_filter.h"
#include "ui/list/sidebar.h"
#include "ui/window/main_window.h"

namespace {

using zun::bench::BenchHome;
using zun::bench::BenchWindow;
using zun::bench::blockList;
using zun::bench::sendKey;
using zun::bench::timedApp;
using zun::bench::waitFor;

// How long the event loop runs at a time while waiting: short, so that the figures wait little
// for the loop.
constexpr int kSliceMs = 1;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A store with the long list first and a few small entries after it.
bool seedSearchStore(const BenchHome& home, const QString& text) {
  std::vector<zun::OrderedJson> entries{zun::bench::blockListEntry(text)};
  for (int i = 0; i < 5; ++i) {
    entries.push_back(zun::OrderedJson{
        {"id", "3f0c6a52-9b1e-4c8a-a7d2-00000000000" + std::to_string(i)},
        {"name", "team " + std::to_string(i)},
        {"content",
         "10.0.0." + std::to_string(i) + " host-1" + std::to_string(i) + ".example.com\n"},
        {"status", "off"}});
  }
  return home.seedEntries(entries);
}

struct FilterCost {
  double keyMs = 0;      // median, key typed until the rows show its answer
  double longestMs = 0;  // the slowest key
  double stallMs = 0;    // the GUI thread's longest single event meanwhile
  double openMs = 0;     // opening the filter until the first answer (texts folded)
  bool ok = false;
};

// Types "host-12345" into the filter, then takes it back key by key.
FilterCost filterWindow(const QString& text) {
  FilterCost cost;
  BenchHome home;
  if (!seedSearchStore(home, text)) return cost;
  BenchWindow shown(home);
  zun::ui::MainWindow& window = shown.window();
  window.start();
  const int lines = static_cast<int>(text.count(QLatin1Char('\n')));
  if (!waitFor([&] { return shown.ready() && window.editor()->lines() >= lines; }, 60000, kSliceMs))
    return cost;
  waitFor([] { return false; }, 300, kSliceMs);

  zun::ui::EntryFilter* filter = window.findChild<zun::ui::Sidebar*>()->filter();
  QLineEdit* field = filter->field();
  int answers = 0;
  QObject::connect(filter, &zun::ui::EntryFilter::resultsChanged, [&answers] { ++answers; });
  QElapsedTimer timer;
  timer.start();
  filter->open();
  sendKey(field, Qt::Key_H, QStringLiteral("h"));
  if (!waitFor([&] { return answers > 0; }, 60000, kSliceMs)) return cost;
  cost.openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  waitFor([] { return false; }, 100, kSliceMs);

  std::vector<double> keys;
  timedApp()->resetLongest();
  const QString rest = QStringLiteral("ost-12345");
  // Waits in the event loop, as the window does, leaving the processor to the counting thread.
  auto typed = [&](Qt::Key code, const QString& character) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(filter, &zun::ui::EntryFilter::resultsChanged, &loop, [&] {
      if (!filter->isCounting()) loop.quit();
    });
    timer.restart();
    sendKey(field, code, character);
    bound.start(10000);
    if (filter->isCounting()) loop.exec();
    if (filter->isCounting()) return false;
    keys.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return true;
  };
  for (const QChar c : rest) {
    const Qt::Key code = c.isDigit()             ? Qt::Key(Qt::Key_0 + c.digitValue())
                         : c == QLatin1Char('-') ? Qt::Key_Minus
                                                 : Qt::Key(Qt::Key_A + (c.toLatin1() - 'a'));
    if (!typed(code, QString(c))) return cost;
  }
  for (int i = 0; i < rest.size(); ++i) {
    if (!typed(Qt::Key_Backspace, QString())) return cost;
  }
  cost.stallMs = timedApp()->longestMs();
  cost.keyMs = median(keys);
  cost.longestMs = *std::max_element(keys.begin(), keys.end());
  cost.ok = true;
  return cost;
}

void BM_FilterKeystroke(benchmark::State& state) {
  const QString text = blockList(static_cast<int>(state.range(0)));
  const QString small = blockList(10);
  FilterCost worst;
  FilterCost baseline;
  std::vector<double> medians;
  for (auto _ : state) {
    const FilterCost cost = filterWindow(text);
    const FilterCost base = filterWindow(small);
    if (!cost.ok || !base.ok) {
      state.SkipWithError("the filter never answered");
      break;
    }
    state.SetIterationTime(cost.keyMs / 1e3);
    medians.push_back(cost.keyMs);
    worst.longestMs = std::max(worst.longestMs, cost.longestMs);
    worst.stallMs = std::max(worst.stallMs, cost.stallMs);
    worst.openMs = std::max(worst.openMs, cost.openMs);
    baseline.keyMs = std::max(baseline.keyMs, base.keyMs);
    baseline.stallMs = std::max(baseline.stallMs, base.stallMs);
  }
  state.counters["ms"] = median(medians);
  state.counters["floor_ms"] = baseline.keyMs;
  state.counters["slowest_key_ms"] = worst.longestMs;
  state.counters["stall_ms"] = worst.stallMs;
  state.counters["floor_stall_ms"] = baseline.stallMs;
  state.counters["open_ms"] = worst.openMs;
}
BENCHMARK(BM_FilterKeystroke)
    ->Arg(500000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

struct FindCost {
  double nextMs = 0;     // Enter, the next match near the end of the text
  double noMatchMs = 0;  // a key that makes the text unfound: the whole text searched
  bool ok = false;
};

FindCost findInEditor(const QString& text, const QString& lastHost) {
  FindCost cost;
  zun::ui::CodeEditor editor;
  editor.resize(640, 480);
  editor.show();
  editor.setText(text);
  if (!waitFor([&] { return !editor.isLoading(); }, 60000, kSliceMs)) return cost;
  waitFor([] { return false; }, 200, kSliceMs);
  zun::ui::FindBar bar(&editor);
  // Only near the end: from the top, the search runs through nearly all of the text.
  editor.setCursorPosition(0, 0);
  bar.open();
  bar.field()->setText(lastHost);
  editor.setCursorPosition(0, 0);
  QElapsedTimer timer;
  timer.start();
  const bool found = bar.findNext();
  cost.nextMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  editor.setCursorPosition(0, 0);
  bar.field()->setText(lastHost + QStringLiteral("x"));
  timer.restart();
  const bool none = bar.findNext();
  cost.noMatchMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  cost.ok = found && !none;
  return cost;
}

void BM_EditorFindNext(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const QString text = blockList(lines);
  const QString small = blockList(10);
  std::vector<double> next;
  std::vector<double> none;
  FindCost baseline;
  for (auto _ : state) {
    const FindCost cost = findInEditor(text, QStringLiteral("HOST-%1.").arg(lines - 2));
    const FindCost base = findInEditor(small, QStringLiteral("HOST-8."));
    if (!cost.ok || !base.ok) {
      state.SkipWithError("the find bar did not find the last host");
      break;
    }
    state.SetIterationTime(cost.nextMs / 1e3);
    next.push_back(cost.nextMs);
    none.push_back(cost.noMatchMs);
    baseline.nextMs = std::max(baseline.nextMs, base.nextMs);
    baseline.noMatchMs = std::max(baseline.noMatchMs, base.noMatchMs);
  }
  state.counters["ms"] = median(next);
  state.counters["floor_ms"] = baseline.nextMs;
  state.counters["no_match_ms"] = median(none);
  state.counters["no_match_floor_ms"] = baseline.noMatchMs;
}
BENCHMARK(BM_EditorFindNext)
    ->Arg(500000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zun::bench::runGuiBenchmarks(argc, argv);
}
