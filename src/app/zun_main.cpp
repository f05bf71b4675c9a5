// zun: the desktop window of ZUN.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/polkit_session.h"
#include "ui/look/theme.h"
#include "ui/state/app_state.h"
#include "ui/state/bridge_client.h"
#include "ui/widgets/loading_screen.h"
#include "ui/window/main_window.h"
#include "ui/window/single_instance.h"
#include "ui/window/tray_menu.h"
#include "ui/window/window_actions.h"

namespace {

// Messages Qt prints while it opens the display. Without a display Qt would end with a page of
// text and an abort; one line naming the problem is what a user needs.
QStringList startupWarnings;

void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    const QString cause = (startupWarnings.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0)
                                                     : startupWarnings.first())
                              .trimmed();
    std::fprintf(stderr, "zun: cannot open a display: %s\n", qPrintable(cause));
    std::fflush(stderr);
    std::_Exit(1);
  }
  startupWarnings.append(message);
}

}  // namespace

int main(int argc, char** argv) {
  // The loading screen's first frame is readied on a worker while the rest starts.
  zun::ui::LoadingScreen::prepareFirstFrame(zun::ui::MainWindow::startSize());
  qInstallMessageHandler(startupMessages);
  QApplication app(argc, argv);
  zun::ui::LoadingScreen::applicationReady();
  qInstallMessageHandler(nullptr);
  for (const QString& warning : startupWarnings) std::fprintf(stderr, "%s\n", qPrintable(warning));

  zun::ui::setupApplication();
  // Qt's own pool takes the window's background work and splits large fills of its painting; one
  // thread a processor would start a dozen for the loading screen's first frames, each with its
  // stack and its own malloc arena kept to the end.
  QThreadPool::globalInstance()->setMaxThreadCount(std::min(4, QThread::idealThreadCount()));
  zun::ui::SingleInstance instance;
  // Another window runs for this user: it has been asked to come to the front.
  if (!instance.claim()) return 0;
  // This start shows the window without the one-window check: a later start opens a second one.
  if (!instance.reason().isEmpty()) {
    std::fprintf(stderr, "zun: running without the one-window check: %s\n",
                 qPrintable(instance.reason()));
  }

  zun::Context context = zun::Context::from_environment();
  // One helper for the window's session: polkit asks once, not at every save.
  const auto polkit = std::make_shared<zun::PolkitSession>();
  context.polkit_session = polkit;
  zun::ui::BridgeClient client(std::make_unique<zun::CommandBridge>(std::move(context)));
  zun::ui::AppState state(client);
  // A user who said no is asked again only when they retry the write themselves.
  state.setAuthorisationRetry([polkit] { polkit->ask_again(); });
  // The export's target comes from the desktop's own save dialog.
  state.setSaveFileDialog([](const QString& suggestedName, const QString& filter) {
    return QFileDialog::getSaveFileName(nullptr, QString(), QDir::home().filePath(suggestedName),
                                        filter);
  });
  // So does the file to import.
  state.setOpenFileDialog([](const QString& filter) {
    return QFileDialog::getOpenFileName(nullptr, QString(), QDir::homePath(), filter);
  });
  // The loading screen reaches the screen first; the interface is built behind it.
  zun::ui::MainWindow window(state, nullptr, nullptr, zun::ui::MainWindow::Build::AfterFirstFrame);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window.geometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  // A window hidden in the tray comes back the same way.
  QObject::connect(&instance, &zun::ui::SingleInstance::activationRequested, &window,
                   [&window] { zun::ui::bringToFront(&window); });
  // The tray icon where the desktop has a tray; it also decides whether closing the window ends
  // the program. Made once the window's first frame is out, as asking the desktop for its tray
  // waits on it.
  std::unique_ptr<zun::ui::TrayMenu> tray;
  QObject::connect(&window, &zun::ui::MainWindow::built, &window, [&] {
    tray = std::make_unique<zun::ui::TrayMenu>(state, &window);
    tray->setTheme(window.currentPalette());
    QObject::connect(&window.theme(), &zun::ui::ThemeController::paletteChanged, tray.get(),
                     &zun::ui::TrayMenu::setTheme);
    tray->showIcon();
  });
  window.show();
  window.start();
  const int status = app.exec();

  // Nothing is saved at exit: every change was written when it was made. A command still waiting
  // for sudo must not keep the process alive, so skip the orderly teardown of the workers.
  std::fflush(nullptr);
  std::_Exit(status);
}
