/*
 * Creates the window's command actions, registers them on the window and holds back their
 * shortcuts while an overlay is open. The constructor makes them in enum order, because an
 * action's place in the list must equal its command's value. Edit and delete then follow the
 * context menu's item, and the texts come last, once the actions they are set on exist.
 */
#include "window_actions.h"

#include <QEvent>
#include <QIcon>
#include <QWidget>

#include "app_state.h"
#include "i18n.h"
#include "icons.h"

namespace zun::ui {

WindowActions::WindowActions(AppState& state, QWidget* window, std::function<bool()> overlayOpen)
    : QObject(window), state_(state), window_(window), overlayOpen_(std::move(overlayOpen)) {
  // In the order of Command.
  make(Add, QStringLiteral("add"), [this] { state_.onOpenHostDialog(QStringLiteral("add")); });
  // Edit and delete act on the entry whose context menu was opened last.
  make(Edit, QStringLiteral("edit"), [this] { state_.onHandleEdit(); });
  make(Delete, QStringLiteral("delete"), [this] {
    state_.onHandleDelete();
  })->setProperty("danger", true);
  make(Settings, QStringLiteral("settings"), [this] { state_.onOpenSetting(); });
  make(Export, QStringLiteral("document"), [this] { state_.onExportConfig(); });

  auto entryChosen = [this] {
    const bool chosen = !state_.contextMenuItem().isEmpty();
    action(Edit)->setEnabled(chosen);
    action(Delete)->setEnabled(chosen);
  };
  connect(&state_, &AppState::contextMenuChanged, this, entryChosen);
  // Run once by hand, because the signal reports only later changes. Without this call both
  // actions would start enabled, which is QAction's default.
  entryChosen();
  retranslate();
}

QAction* WindowActions::make(Command command, const QString& glyph, std::function<void()> run) {
  auto* action = new QAction(this);
  action->setProperty("glyph", glyph);
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  // An action made out of turn would sit at a position that differs from its command's value. The
  // assert stops a debug build there and is compiled out of a release build.
  Q_ASSERT(actions_.size() == command);
  actions_.append(action);
  add(action);
  return action;
}

void WindowActions::add(QAction* action) {
  action->setShortcutContext(Qt::WindowShortcut);
  action->installEventFilter(this);
  window_->addAction(action);
}

// The one place a window shortcut is held back: an open overlay has the keys.
bool WindowActions::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the event before the action sees it, so it is not triggered. A click
  // reaches an action without a Shortcut event and is not held back here.
  if (event->type() == QEvent::Shortcut && !shortcutsAllowed()) return true;
  return QObject::eventFilter(watched, event);
}

void WindowActions::setTheme(const Palette& palette) {
  for (QAction* action : actions_) {
    action->setIcon(QIcon(iconPixmap(actionGlyph(action), palette.text, 16, 2.0)));
  }
}

void WindowActions::retranslate() {
  action(Add)->setText(zt("新增配置"));
  action(Edit)->setText(zt("编辑"));
  action(Delete)->setText(zt("删除"));
  action(Settings)->setText(zt("系统设置"));
  action(Export)->setText(zt("导出"));
}

QString actionGlyph(const QAction* action) {
  return action->property("glyph").toString();
}

}  // namespace zun::ui
