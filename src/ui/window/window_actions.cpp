#include "ui/window/window_actions.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "ui/look/icons.h"
#include "ui/state/app_state.h"
#include "ui/state/i18n.h"

namespace zun::ui {

// One action: what it shows, the keys that trigger it, where it is shown, when it may be used and
// what it does. A new action is a row here and a row for its text in the translation tables.
struct WindowActions::Row {
  Command command;
  // The action's object name; a header tool showing it is named this with "Icon" after it.
  const char* name;
  // The Chinese source text, looked up in the interface language.
  const char* text;
  const char* glyph;
  QList<QKeySequence> keys;
  // Where it is shown (Place values); the keys work anywhere in the window.
  int places;
  // Whether it may be used now; always, without a rule.
  bool (*enabled)(const AppState& state);
  void (*run)(WindowActions& actions);
  // Shown in the danger colour.
  bool danger = false;
};

namespace {

// Edit and delete act on the entry whose context menu is open, else on the selected one.
bool entryChosen(const AppState& state) {
  return !state.contextMenuItem().isEmpty() || state.getActiveMenuId() != AppState::ROOT_ID;
}

}  // namespace

const QList<WindowActions::Row>& WindowActions::rows() {
  // Enter edits and Delete deletes only where no text field takes these keys (see
  // keyBelongsToFocus). Tips name the first key of each. Each row: command, name, text, glyph,
  // keys, places, enabled rule, handler and, for a danger, true.
  static const QList<Row> table = {
      {Add,
       "add",
       QT_TRANSLATE_NOOP("zun", "新增配置"),
       "add",
       {Qt::CTRL | Qt::Key_N},
       HeaderTool,
       nullptr,
       [](WindowActions& a) { a.state_.onOpenHostDialog(QStringLiteral("add")); }},
      {Edit,
       "edit",
       QT_TRANSLATE_NOOP("zun", "编辑"),
       "edit",
       {Qt::Key_F2, Qt::Key_Return, Qt::Key_Enter},
       ContextItem,
       entryChosen,
       [](WindowActions& a) { a.edit(); }},
      {Delete,
       "delete",
       QT_TRANSLATE_NOOP("zun", "删除"),
       "delete",
       {Qt::Key_Delete},
       ContextItem,
       entryChosen,
       [](WindowActions& a) { a.remove(); },
       true},
      {Settings,
       "settings",
       QT_TRANSLATE_NOOP("zun", "系统设置"),
       "settings",
       {Qt::CTRL | Qt::Key_Comma},
       HeaderTool,
       nullptr,
       [](WindowActions& a) { a.state_.onOpenSetting(); }},
      {Export,
       "export",
       QT_TRANSLATE_NOOP("zun", "导出"),
       "document",
       {},
       0,
       nullptr,
       [](WindowActions& a) { a.state_.onExportConfig(); }},
      {Find,
       "find",
       QT_TRANSLATE_NOOP("zun", "查找"),
       "search",
       {Qt::CTRL | Qt::Key_F},
       0,
       nullptr,
       [](WindowActions& a) { a.runInstalled(Find); }},
      {PreviousEntry,
       "previousEntry",
       QT_TRANSLATE_NOOP("zun", "上一个配置"),
       "",
       {Qt::CTRL | Qt::Key_Up},
       0,
       nullptr,
       [](WindowActions& a) { a.runInstalled(PreviousEntry); }},
      {NextEntry,
       "nextEntry",
       QT_TRANSLATE_NOOP("zun", "下一个配置"),
       "",
       {Qt::CTRL | Qt::Key_Down},
       0,
       nullptr,
       [](WindowActions& a) { a.runInstalled(NextEntry); }},
      {ShowWindow,
       "showWindow",
       QT_TRANSLATE_NOOP("zun", "显示 ZUN"),
       "",
       {},
       TrayItem,
       nullptr,
       [](WindowActions& a) { bringToFront(a.window_); }},
      {Quit,
       "quit",
       QT_TRANSLATE_NOOP("zun", "退出"),
       "",
       {},
       TrayItem,
       nullptr,
       [](WindowActions&) { QCoreApplication::quit(); }},
      {Preview,
       "preview",
       QT_TRANSLATE_NOOP("zun", "预览"),
       "",
       {Qt::CTRL | Qt::SHIFT | Qt::Key_P},
       0,
       nullptr,
       [](WindowActions& a) { a.runInstalled(Preview); }},
  };
  return table;
}

WindowActions::WindowActions(AppState& state, QWidget* window, std::function<bool()> overlayOpen)
    : QObject(window), state_(state), window_(window), overlayOpen_(std::move(overlayOpen)) {
  for (const Row& row : rows()) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(row.name));
    action->setProperty("glyph", QLatin1String(row.glyph));
    if (row.danger) action->setProperty("danger", true);
    action->setShortcuts(row.keys);
    connect(action, &QAction::triggered, this, [this, run = row.run] { run(*this); });
    actions_.insert(row.command, action);
    add(action);
  }
  for (int n = 1; n <= 9; ++n) {
    auto* flip = new QAction(this);
    flip->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)));
    connect(flip, &QAction::triggered, this, [this, n] {
      // Read without catching up with the editor: only the switch is needed.
      const QList<EntryItem>& items = state_.listedEntries();
      if (n > items.size()) return;
      const QString id = items.at(n - 1).id;
      const bool on = !items.at(n - 1)._status;
      state_.onToggleStatus(id, on);
    });
    switches_.append(flip);
    add(flip);
  }

  connect(&state_, &AppState::contextMenuChanged, this, &WindowActions::enableRows);
  connect(&state_, &AppState::menuIdChanged, this, &WindowActions::enableRows);
  connect(&state_, &AppState::treeDataChanged, this, &WindowActions::enableRows);
  enableRows();
  // A key that the widget with the focus needs never reaches a shortcut.
  qApp->installEventFilter(this);
  retranslate();
}

QList<QAction*> WindowActions::placed(Place place) const {
  QList<QAction*> shown;
  for (const Row& row : rows()) {
    if (row.places & place) shown.append(action(row.command));
  }
  return shown;
}

void WindowActions::enableRows() {
  for (const Row& row : rows()) {
    if (row.enabled) action(row.command)->setEnabled(row.enabled(state_));
  }
}

void WindowActions::setRun(Command command, std::function<void()> run) {
  runs_.insert(command, std::move(run));
}

void WindowActions::runInstalled(Command command) {
  if (const auto run = runs_.value(command)) run();
}

// From the context menu: its entry; from the keyboard: the selected one.
void WindowActions::edit() {
  if (state_.contextMenuVisible()) {
    state_.onHandleEdit();
  } else if (state_.getActiveMenuId() != AppState::ROOT_ID) {
    state_.onOpenHostDialog(QStringLiteral("edit"), state_.getActiveMenuItem());
  }
}

void WindowActions::remove() {
  if (state_.contextMenuVisible()) {
    state_.onHandleDelete();
  } else if (state_.getActiveMenuId() != AppState::ROOT_ID) {
    emit state_.deleteConfirmationRequested(state_.getActiveMenuItem());
  }
}

void WindowActions::add(QAction* action) {
  action->setShortcutContext(Qt::WindowShortcut);
  action->setProperty("windowAction", true);
  action->installEventFilter(this);
  window_->addAction(action);
}

// The one place a window shortcut is held back: an open overlay has the keys.
bool WindowActions::eventFilter(QObject* watched, QEvent* event) {
  // Watching the whole application for the keys below, this sees other shortcuts too.
  if (event->type() == QEvent::Shortcut && watched->property("windowAction").toBool() &&
      !shortcutsAllowed()) {
    return true;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == window_ &&
        keyBelongsToFocus(widget, static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool keyBelongsToFocus(const QWidget* focus, const QKeyEvent* key) {
  const Qt::KeyboardModifiers modifiers =
      key->modifiers() &
      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // The editor, or a bar of its own (the find bar): every key the editor has a command for.
  for (const QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (const auto* editor = qobject_cast<const QsciScintilla*>(widget)) {
      if (const_cast<QsciScintilla*>(editor)->standardCommands()->boundTo(key->key() |
                                                                          int(modifiers))) {
        return true;
      }
      break;
    }
    if (widget->isWindow()) break;
  }
  const bool textField =
      qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
      qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
      qobject_cast<const QsciScintilla*>(focus) ||
      (qobject_cast<const QComboBox*>(focus) && static_cast<const QComboBox*>(focus)->isEditable());
  const int code = key->key();
  return textField && modifiers == Qt::NoModifier &&
         (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Delete);
}

void WindowActions::setTheme(const Palette& palette) {
  for (QAction* action : actions_) {
    if (actionGlyph(action).isEmpty()) continue;
    action->setIcon(QIcon(iconPixmap(actionGlyph(action), palette.text, 16, 2.0)));
  }
}

void WindowActions::retranslate() {
  for (const Row& row : rows()) {
    QAction* each = action(row.command);
    each->setText(zt(row.text));
    const QKeySequence key = each->shortcut();
    each->setToolTip(key.isEmpty() ? each->text()
                                   : QStringLiteral("%1 (%2)").arg(
                                         each->text(), key.toString(QKeySequence::NativeText)));
  }
  for (int n = 1; n <= 9; ++n) switchAction(n)->setText(zt("开关第 %1 个配置").arg(n));
}

QString actionGlyph(const QAction* action) {
  return action->property("glyph").toString();
}

void bringToFront(QWidget* window) {
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace zun::ui
