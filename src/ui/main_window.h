#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "loading_screen.h"
#include "theme.h"

namespace zun::ui {

class AppState;
class CodeEditor;
class ConfirmDeleteBox;
class ContextMenu;
class HandlerHostDialog;
class Header;
class LoadingScreen;
class PermissionDialog;
class Setting;
class Sidebar;
class SystemBar;
class BackupList;
class SystemThemeWatcher;
class ToastHost;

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
  // Without a watcher the operating system's own is used.
  explicit MainWindow(AppState& state, SystemThemeWatcher* watcher = nullptr,
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up sequence: both loads side by side, the loading screen gone once they answered or
  // after `bound` at the latest.
  void start(int boundMs = 5000);

  ThemeController& theme() { return *theme_; }
  const Palette& currentPalette() const { return palette_; }

  Header* header() const { return header_; }
  Sidebar* sidebar() const { return sidebar_; }
  CodeEditor* editor() const { return editor_; }
  ContextMenu* contextMenu() const { return contextMenu_; }
  ToastHost* toasts() const { return toasts_; }
  HandlerHostDialog* hostDialog() const { return hostDialog_; }
  PermissionDialog* permissionDialog() const { return permissionDialog_; }
  ConfirmDeleteBox* confirmDeleteBox() const { return confirmBox_; }
  Setting* setting() const { return setting_; }
  // Null once it has been removed.
  LoadingScreen* loadingScreen() const { return loading_.data(); }
  QWidget* helpBlock() const { return help_; }
  SystemBar* systemBar() const { return systemBar_; }
  BackupList* backupList() const { return backups_; }

 signals:
  // The loading screen has gone for good.
  void ready();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyPalette(const Palette& palette);
  void retranslate();
  void placeGrips();
  void finishLoading();

  void applySettings();

  AppState& state_;
  Palette palette_;
  ThemeController* theme_;
  Header* header_;
  Sidebar* sidebar_;
  CodeEditor* editor_;
  SystemBar* systemBar_ = nullptr;
  BackupList* backups_ = nullptr;
  QWidget* help_;
  QLabel* helpTitle_;
  QLabel* helpFormat_;
  QLabel* helpNote_;
  ContextMenu* contextMenu_;
  HandlerHostDialog* hostDialog_;
  PermissionDialog* permissionDialog_;
  ConfirmDeleteBox* confirmBox_;
  Setting* setting_;
  ToastHost* toasts_;
  QList<ResizeGrip*> grips_;
  QPointer<LoadingScreen> loading_;
  QTimer bound_;
  bool loadingFinished_ = false;
  bool filterInstalled_ = false;
};

// Identity, base font and the like, shared by the program, its tests and the screenshots.
void setupApplication();

}  // namespace zun::ui
