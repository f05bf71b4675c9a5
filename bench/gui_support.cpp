/*
 * Clocks how long the GUI thread is held by each event, and builds the text, store and window to
 * measure with. runGuiBenchmarks creates the application first, because timedApp, waitFor and the
 * widgets depend on it. BenchHome seeds its store through a short-lived bridge; BenchWindow then
 * opens another bridge on the same paths.
 */
#include "gui_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace zun::bench {

// Only the outermost delivery is clocked: while depth_ is above 0, a nested event passes straight
// through and its time counts toward the outer one.
bool TimedApplication::notify(QObject* receiver, QEvent* event) {
  if (depth_ > 0) return QApplication::notify(receiver, event);
  ++depth_;
  QElapsedTimer timer;
  timer.start();
  // Taken before the delivery: the receiver may be gone after it.
  const QEvent::Type type = event->type();
  const char* name = logStalls_ ? receiver->metaObject()->className() : nullptr;
  const bool result = QApplication::notify(receiver, event);
  const qint64 took = timer.nsecsElapsed();
  longest_ = std::max(longest_, took);
  if (took > 16'000'000 && logStalls_) {
    std::fprintf(stderr, "stall: %.1f ms, event %d to a %s\n", static_cast<double>(took) / 1e6,
                 static_cast<int>(type), name);
  }
  --depth_;
  return result;
}

TimedApplication* timedApp() {
  return static_cast<TimedApplication*>(QCoreApplication::instance());
}

int runGuiBenchmarks(int argc, char** argv) {
  // The platform plugin is chosen while the application is constructed, so this has to come first;
  // an empty value counts as unset.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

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

// The condition is tested before the clock, so one that already holds succeeds even with `ms` at
// 0. A slow handler can overrun both limits, since a running delivery is not interrupted.
bool waitFor(const std::function<bool()>& done, int ms, int sliceMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
  }
  return true;
}

void sendKey(QWidget* widget, int code, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

void typeLetter(QWidget* widget, int i) {
  const QChar c = QLatin1Char(static_cast<char>('a' + i % 26));
  sendKey(widget, Qt::Key_A + i % 26, QString(c));
}

OrderedJson blockListEntry(const QString& text) {
  return OrderedJson{{"id", "3f0c6a52-9b1e-4c8a-a7d2-5e4f1b2c3d4e"},
                     {"name", "block list"},
                     {"content", text.toStdString()},
                     {"status", "on"}};
}

BenchHome::BenchHome() {
  context_.data_dir = dir_.filePath(QStringLiteral(".zun")).toStdString();
  context_.hosts_path = dir_.filePath(QStringLiteral("hosts")).toStdString();
}

qint64 BenchHome::hostsSize() const {
  return QFileInfo(QString::fromStdString(context_.hosts_path)).size();
}

// Stops at the first failed call, leaving the entries already written in the store.
bool BenchHome::seedEntries(const std::vector<OrderedJson>& entries) const {
  CommandBridge bridge(context_);
  if (!bridge.call_and_wait("init_data", OrderedJson::object())) return false;
  for (const auto& entry : entries) {
    if (!bridge.call_and_wait("write_data_json", OrderedJson{{"data", entry}})) return false;
  }
  return true;
}

BenchWindow::BenchWindow(const BenchHome& home)
    : client_(std::make_unique<CommandBridge>(home.context())),
      state_(client_),
      system_(new ui::FixedThemeWatcher(false)),
      window_(state_, system_) {
  system_->setParent(&window_);
  // Connected before show(), so a ready signal sent during showing is not missed.
  QObject::connect(&window_, &ui::MainWindow::ready, [this] { ready_ = true; });
  window_.show();
}

}  // namespace zun::bench
