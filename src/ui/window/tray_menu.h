#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <optional>

#include "ui/look/theme.h"

namespace zun::ui {

class AppState;
class MainWindow;

// The program's icon in the system tray and its menu: one checkable item per entry (the entries
// of a group as exclusive choices under the group's name), then the window's actions placed in the
// tray ("显示 ZUN" and "退出"). The menu is
// made whether the desktop has a tray or not, so it can be driven without one. It also decides
// what closing the window does: with "keep running in the tray" on and the icon in a tray, the
// window only hides; otherwise closing it ends the program.
class TrayMenu : public QObject {
  Q_OBJECT
 public:
  TrayMenu(AppState& state, MainWindow* window, QObject* parent = nullptr);
  ~TrayMenu() override;

  // Whether the desktop shows a system tray now.
  static bool trayAvailable();
  // For tests: the answer trayAvailable() gives instead of the desktop's; nothing restores it.
  // While it is forced, no real icon is made.
  static void forceTrayAvailable(std::optional<bool> available);

  // Puts the icon in the tray where the desktop has one; false where it has none.
  bool showIcon();
  // Null until the icon has been shown.
  QSystemTrayIcon* icon() const { return icon_; }
  QMenu* menu() const { return menu_; }
  // The item of an entry, or null.
  QAction* entryAction(const QString& id) const;
  QList<QAction*> entryActions() const { return entryActions_; }
  // Whether closing the window now leaves the program running in the tray.
  bool keepsRunning();

  void setTheme(const Palette& palette);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void follow(const QStringList& ids, bool on);

  AppState& state_;
  QPointer<QWidget> window_;
  QMenu* menu_;
  // The window's actions shown after the entries.
  QList<QAction*> windowActions_;
  QSystemTrayIcon* icon_ = nullptr;
  // The entry items and their groups, made anew with each list.
  QObject* entries_ = nullptr;
  QList<QAction*> entryActions_;
};

}  // namespace zun::ui
