#pragma once

#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/look/theme.h"
#include "ui/overlays/overlay_registry.h"
#include "ui/widgets/loading_screen.h"

namespace zun::ui {

class AppState;
class CodeEditor;
class ConfirmDeleteBox;
class ConfirmResetBox;
class ContextMenu;
class FindBar;
class EditorHints;
class HandlerHostDialog;
class ImportDialog;
class Header;
class LoadingScreen;
class PermissionDialog;
class RemoteBar;
class Setting;
class Sidebar;
class SystemBar;
class BackupList;
class SystemThemeWatcher;
class ToastHost;
class WindowActions;

// A thin strip along an edge or corner of the frameless window that resizes it.
class ResizeGrip : public QWidget {
  Q_OBJECT
 public:
  ResizeGrip(Qt::Edges edges, QWidget* parent);
  Qt::Edges edges() const { return edges_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Qt::Edges edges_;
};

// The program's one window: frameless and translucent, painting its own rounded panel, with the
// header, the entry list, the editor and every overlay inside it.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // When the interface is built: at once, or behind the loading screen once the screen's first
  // frame is out, so that a starting program shows its window as early as it can.
  enum class Build { Now, AfterFirstFrame };

  // Without a watcher the operating system's own is used.
  explicit MainWindow(AppState& state, SystemThemeWatcher* watcher = nullptr,
                      QWidget* parent = nullptr, Build build = Build::Now);
  ~MainWindow() override;
  // The size the window opens at.
  static constexpr QSize startSize() { return {800, 600}; }

  // The start-up sequence: both loads side by side, the loading screen gone once they answered or
  // after `bound` at the latest. Begins once the interface is built.
  void start(int boundMs = 5000);

  ThemeController& theme() { return *theme_; }
  const Palette& currentPalette() const { return palette_; }

  // The interface; null until it is built.
  bool isBuilt() const { return built_; }
  CodeEditor* editor() const { return editor_; }
  FindBar* findBar() const { return findBar_; }
  EditorHints* editorHints() const { return editorHints_; }
  QWidget* helpBlock() const { return help_; }
  SystemBar* systemBar() const { return systemBar_; }
  RemoteBar* remoteBar() const { return remoteBar_; }
  // Null once it has been removed.
  LoadingScreen* loadingScreen() const { return loading_.data(); }
  // The window's commands.
  WindowActions& actions() const { return *actions_; }
  // Whether an overlay holds the window's input: a dialog, the drawer, the delete confirmation or
  // the loading screen. Window shortcuts wait while one is open.
  bool overlayOpen() const;
  // The overlays, each made when it is first needed (see overlays_).
  ContextMenu* contextMenu();
  ToastHost* toasts();
  HandlerHostDialog* hostDialog();
  PermissionDialog* permissionDialog();
  ConfirmDeleteBox* confirmDeleteBox();
  Setting* setting();
  ConfirmResetBox* confirmResetBox();
  BackupList* backupList();
  ImportDialog* importDialog();

 signals:
  // The interface has been built.
  void built();
  // The loading screen has gone for good.
  void ready();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Local files dropped onto the window are imported, each after its preview.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildInterface();
  // Queues the interface's build for once the frame being painted is out.
  void buildAfterThisFrame();
  void applyPalette(const Palette& palette);
  void themeInterface();
  void retranslate();
  void placeGrips();
  void finishLoading();

  void applySettings();
  // The local files a drag carries, when the window takes them now; empty otherwise.
  QStringList droppableFiles(const QMimeData* mime) const;
  // Handles a drag of local files over any widget of the window; false for other drags.
  bool takeFileDrag(QEvent* event);

  AppState& state_;
  Palette palette_;
  QColor placeholder_;  // the fields' placeholder colour in this palette
  ThemeController* theme_;
  WindowActions* actions_;
  OverlayRegistry overlays_;
  bool built_ = false;
  bool buildQueued_ = false;
  bool themed_ = false;    // the interface wears palette_
  int startBoundMs_ = -1;  // a start asked for before the interface was built
  Header* header_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  CodeEditor* editor_ = nullptr;
  FindBar* findBar_ = nullptr;
  EditorHints* editorHints_ = nullptr;
  SystemBar* systemBar_ = nullptr;
  RemoteBar* remoteBar_ = nullptr;
  QWidget* help_ = nullptr;
  QLabel* helpTitle_ = nullptr;
  QLabel* helpFormat_ = nullptr;
  QLabel* helpNote_ = nullptr;
  QList<ResizeGrip*> grips_;
  QPointer<LoadingScreen> loading_;
  QTimer bound_;
  bool loadingFinished_ = false;
  bool filterInstalled_ = false;
};

// Identity, base font and the like, shared by the program, its tests and the screenshots.
void setupApplication();

}  // namespace zun::ui
