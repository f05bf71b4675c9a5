#include "ui/window/window_actions.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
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

WindowActions::WindowActions(AppState& state, QWidget* window, std::function<bool()> overlayOpen)
    : QObject(window), state_(state), window_(window), overlayOpen_(std::move(overlayOpen)) {
  // In the order of Command.
  make(Add, QStringLiteral("add"), [this] { state_.onOpenHostDialog(QStringLiteral("add")); });
  // Edit and delete act on the entry whose context menu is open, else on the selected one.
  make(Edit, QStringLiteral("edit"), [this] { editOrDelete(Edit); });
  make(Delete, QStringLiteral("delete"), [this] {
    editOrDelete(Delete);
  })->setProperty("danger", true);
  make(Settings, QStringLiteral("settings"), [this] { state_.onOpenSetting(); });
  make(Export, QStringLiteral("document"), [this] { state_.onExportConfig(); });
  for (const Command command : {Find, PreviousEntry, NextEntry, Preview}) {
    make(command, command == Find ? QStringLiteral("search") : QString(), [this, command] {
      if (const auto run = runs_.value(command)) run();
    });
  }

  action(Add)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  // Enter edits and Delete deletes only where no text field takes these keys (see
  // keyBelongsToFocus).
  action(Edit)->setShortcuts(
      {QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  action(Delete)->setShortcut(QKeySequence(Qt::Key_Delete));
  action(Settings)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  action(Find)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  action(PreviousEntry)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  action(NextEntry)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  action(Preview)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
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

  auto entryChosen = [this] {
    const bool chosen =
        !state_.contextMenuItem().isEmpty() || state_.getActiveMenuId() != AppState::ROOT_ID;
    action(Edit)->setEnabled(chosen);
    action(Delete)->setEnabled(chosen);
  };
  connect(&state_, &AppState::contextMenuChanged, this, entryChosen);
  connect(&state_, &AppState::menuIdChanged, this, entryChosen);
  connect(&state_, &AppState::treeDataChanged, this, entryChosen);
  entryChosen();
  // A key that the widget with the focus needs never reaches a shortcut.
  qApp->installEventFilter(this);
  retranslate();
}

void WindowActions::setRun(Command command, std::function<void()> run) {
  runs_.insert(command, std::move(run));
}

void WindowActions::editOrDelete(Command command) {
  // From the context menu: its entry; from the keyboard: the selected one.
  if (state_.contextMenuVisible()) {
    command == Edit ? state_.onHandleEdit() : state_.onHandleDelete();
    return;
  }
  if (state_.getActiveMenuId() == AppState::ROOT_ID) return;
  const EntryItem item = state_.getActiveMenuItem();
  if (command == Edit) {
    state_.onOpenHostDialog(QStringLiteral("edit"), item);
  } else {
    emit state_.deleteConfirmationRequested(item);
  }
}

QAction* WindowActions::make(Command command, const QString& glyph, std::function<void()> run) {
  auto* action = new QAction(this);
  action->setProperty("glyph", glyph);
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  Q_ASSERT(actions_.size() == command);
  actions_.append(action);
  add(action);
  return action;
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
  action(Add)->setText(zt("新增配置"));
  action(Edit)->setText(zt("编辑"));
  action(Delete)->setText(zt("删除"));
  action(Settings)->setText(zt("系统设置"));
  action(Export)->setText(zt("导出"));
  action(Find)->setText(zt("查找"));
  action(PreviousEntry)->setText(zt("上一个配置"));
  action(NextEntry)->setText(zt("下一个配置"));
  action(Preview)->setText(zt("预览"));
  // Tips name the first key of each.
  for (QAction* each : actions_) {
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

}  // namespace zun::ui
