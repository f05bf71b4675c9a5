#pragma once

#include <QAction>
#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "ui/look/theme.h"

namespace zun::ui {

class AppState;

// The window's commands as actions, each with its text, glyph, shortcuts and enabled state, all
// made from one table of rows (see window_actions.cpp). The header's tools, the context menu's
// items and the tray's items show these actions and trigger them. A shortcut given to one works
// anywhere in the window, but never while an overlay holds the window's input.
class WindowActions : public QObject {
  Q_OBJECT
 public:
  enum Command {
    Add,
    Edit,
    Delete,
    Settings,
    Export,
    Find,
    PreviousEntry,
    NextEntry,
    ShowWindow,
    Quit,
    Preview
  };
  // Where an action is shown besides the keyboard.
  enum Place { HeaderTool = 1, ContextItem = 2, TrayItem = 4 };

  // `overlayOpen` answers whether an overlay holds the window's input now.
  WindowActions(AppState& state, QWidget* window, std::function<bool()> overlayOpen);

  QAction* action(Command command) const { return actions_.value(command); }
  // The actions shown in a place, in the order of the table.
  QList<QAction*> placed(Place place) const;
  // Switches the n-th entry of the list on or off (n from 1 to 9).
  QAction* switchAction(int n) const { return switches_.at(n - 1); }
  // What a command does that needs the built interface (finding, moving the selection).
  void setRun(Command command, std::function<void()> run);
  // Puts another action on the window under the same rule for its shortcut.
  void add(QAction* action);
  // Whether a window shortcut may fire now.
  bool shortcutsAllowed() const { return !overlayOpen_(); }

  // The icons in the palette's text colour.
  void setTheme(const Palette& palette);
  void retranslate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row;
  static const QList<Row>& rows();
  void runInstalled(Command command);
  void edit();
  void remove();
  void enableRows();

  AppState& state_;
  QWidget* window_;
  std::function<bool()> overlayOpen_;
  QHash<int, QAction*> actions_;
  QList<QAction*> switches_;
  QHash<int, std::function<void()>> runs_;
};

// Whether the widget with the keys needs this key itself: a key the editor has a command for
// (Enter, Delete, Ctrl+Up and the like), or Enter or Delete in a text field. A window shortcut
// leaves such a key to it.
bool keyBelongsToFocus(const QWidget* focus, const QKeyEvent* key);

// The name of the glyph an action shows (see icons.h), drawn by each widget in its own colour. An
// action with the property "danger" is shown in the danger colour.
QString actionGlyph(const QAction* action);

// Brings a window to the front: shown again if hidden, restored if minimised.
void bringToFront(QWidget* window);

}  // namespace zun::ui
