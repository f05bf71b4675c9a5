// Responsiveness of the hosts editor on a half-million-line block list: opening it and typing into
// it. What matters is the longest time the GUI thread is busy with one thing, so each benchmark
// reports that as a counter, beside the same measured on a ten-line text in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <algorithm>
#include <memory>

#include "code_editor.h"

namespace {

// Times every event it delivers from the event loop, nested deliveries inside the outer one.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    QElapsedTimer timer;
    timer.start();
    const bool result = QApplication::notify(receiver, event);
    longest_ = std::max(longest_, timer.nsecsElapsed());
    --depth_;
    return result;
  }

  void resetLongest() { longest_ = 0; }
  double longestMs() const { return static_cast<double>(longest_) / 1e6; }

 private:
  int depth_ = 0;
  qint64 longest_ = 0;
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

struct OpenCost {
  double openMs;        // setText and the first paint, one uninterrupted stretch
  double backgroundMs;  // the longest event in the half second after
};

OpenCost openText(const QString& text) {
  auto editor = shownEditor();
  QElapsedTimer timer;
  timer.start();
  editor->setText(text);
  const QPixmap frame = editor->grab();
  const double openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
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
  qsizetype reportedSize = 0;
  QObject::connect(editor.get(), &zun::ui::CodeEditor::textEdited,
                   [&reportedSize](const QString& now) { reportedSize = now.size(); });
  editor->setText(text);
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
