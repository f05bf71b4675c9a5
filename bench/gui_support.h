// What the window and editor benchmarks share: an application that times every event the GUI
// thread delivers, the block-list text they work on, a private home with its store, and the window
// over the real command bridge.
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "command_bridge.h"
#include "ui/look/system_theme.h"
#include "ui/state/app_state.h"
#include "ui/state/bridge_client.h"
#include "ui/window/main_window.h"

class QWidget;

namespace zun::bench {

// Times every event it delivers from the event loop, nested deliveries inside the outer one: the
// GUI thread's longest busy stretch. With ZUN_BENCH_STALLS set, names each event that took longer
// than a frame on standard error.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override;
  void resetLongest() { longest_ = 0; }
  double longestMs() const { return static_cast<double>(longest_) / 1e6; }

 private:
  int depth_ = 0;
  qint64 longest_ = 0;
  bool logStalls_ = qEnvironmentVariableIsSet("ZUN_BENCH_STALLS");
};

// The running application; only valid inside runGuiBenchmarks.
TimedApplication* timedApp();

// Runs the benchmarks named on the command line under a TimedApplication, offscreen unless
// QT_QPA_PLATFORM says otherwise. What main returns.
int runGuiBenchmarks(int argc, char** argv);

// Block-list lines, a comment heading every thousand and a blank line now and then.
QString blockList(int lines);

// Runs the event loop, for at most `sliceMs` at a time, until `done` holds or `ms` have passed;
// false on the timeout.
bool waitFor(const std::function<bool()>& done, int ms, int sliceMs = 5);

// A key pressed and released on `widget`.
void sendKey(QWidget* widget, int code, const QString& text);
// The `i`th of a run of typed letters: a to z, over and over.
void typeLetter(QWidget* widget, int i);

// One enabled entry named "block list" holding `text`.
OrderedJson blockListEntry(const QString& text);

// A temporary directory holding a data directory and a hosts file of its own.
class BenchHome {
 public:
  BenchHome();
  const Context& context() const { return context_; }
  qint64 hostsSize() const;

  // A new store holding `entries`, written in this order.
  bool seedEntries(const std::vector<OrderedJson>& entries) const;
  // A new store holding only the enabled block-list entry with `text`.
  bool seed(const QString& text) const { return seedEntries({blockListEntry(text)}); }

 private:
  QTemporaryDir dir_;
  Context context_;
};

// The window on a home's store over the real command bridge, shown and not started yet.
class BenchWindow {
 public:
  explicit BenchWindow(const BenchHome& home);
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  ui::MainWindow& window() { return window_; }
  ui::AppState& state() { return state_; }
  // Whether the window has said it is ready since it started.
  bool ready() const { return ready_; }

 private:
  ui::BridgeClient client_;
  ui::AppState state_;
  ui::FixedThemeWatcher* system_;  // owned by the window
  ui::MainWindow window_;
  bool ready_ = false;
};

}  // namespace zun::bench
