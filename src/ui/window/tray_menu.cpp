#include "ui/window/tray_menu.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QWidget>

#include "ui/look/icons.h"
#include "ui/look/style_sheet.h"
#include "ui/state/app_state.h"
#include "ui/window/main_window.h"
#include "ui/window/window_actions.h"

namespace zun::ui {
namespace {

// The widest an entry's name is shown in the menu, in pixels; longer ones end with an ellipsis.
constexpr int kNameWidth = 320;

std::optional<bool>& forcedTray() {
  static std::optional<bool> forced;
  return forced;
}

// A text as a menu item shows it: "&" would otherwise mark a shortcut letter.
QString menuText(const QString& text) {
  QString shown = text;
  return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

TrayMenu::TrayMenu(AppState& state, MainWindow* window, QObject* parent)
    : QObject(parent),
      state_(state),
      window_(window),
      menu_(new QMenu),
      windowActions_(window->actions().placed(WindowActions::TrayItem)) {
  menu_->setObjectName(QStringLiteral("trayMenu"));
  connect(&state_, &AppState::treeDataChanged, this, &TrayMenu::rebuild);
  connect(&state_, &AppState::entriesSwitched, this, &TrayMenu::follow);
  // A save chosen from the menu while the window is hidden may need the password or fail: the
  // window comes back to ask or to say so.
  auto comeBack = [this] {
    if (window_ && window_->isHidden()) bringToFront(window_);
  };
  connect(&state_, &AppState::permissionDialogRequested, this, comeBack);
  connect(&state_, &AppState::errorToast, this, comeBack);
  if (window_) window_->installEventFilter(this);
  rebuild();
}

TrayMenu::~TrayMenu() {
  delete icon_;
  delete menu_;
}

bool TrayMenu::trayAvailable() {
  if (forcedTray()) return *forcedTray();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayMenu::forceTrayAvailable(std::optional<bool> available) {
  forcedTray() = available;
}

bool TrayMenu::showIcon() {
  if (!trayAvailable()) {
    if (icon_) icon_->hide();
    return false;
  }
  if (forcedTray()) return true;
  if (!icon_) {
    icon_ = new QSystemTrayIcon(appIcon());
    icon_->setToolTip(QStringLiteral("ZUN"));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
              if (why == QSystemTrayIcon::Trigger && window_) bringToFront(window_);
            });
  }
  icon_->show();
  return icon_->isVisible();
}

QAction* TrayMenu::entryAction(const QString& id) const {
  for (QAction* action : entryActions_) {
    if (action->data().toString() == id) return action;
  }
  return nullptr;
}

bool TrayMenu::keepsRunning() {
  return state_.sysConfig().advanced.keepRunningInTray && showIcon();
}

// Entries in the list's order; the entries of a group together, under the group's name, where
// its first entry is.
void TrayMenu::rebuild() {
  menu_->clear();
  delete entries_;
  entries_ = new QObject(this);
  entryActions_.clear();
  const QList<EntryItem>& items = state_.treeData();
  const QFontMetrics metrics(menu_->font());
  auto addEntry = [&](const EntryItem& item) {
    auto* action =
        new QAction(menuText(metrics.elidedText(item.name, Qt::ElideRight, kNameWidth)), entries_);
    action->setCheckable(true);
    action->setChecked(item._status);
    action->setData(item.id);
    const QString id = item.id;
    connect(action, &QAction::triggered, this,
            [this, id](bool checked) { state_.onToggleStatus(id, checked); });
    menu_->addAction(action);
    entryActions_.append(action);
    return action;
  };
  QStringList groupsShown;
  bool afterGroup = false;
  for (const EntryItem& item : items) {
    if (item.isEmpty()) continue;
    const QString group = entryGroup(item);
    if (group.isEmpty()) {
      if (afterGroup) menu_->addSeparator();
      afterGroup = false;
      addEntry(item);
      continue;
    }
    if (groupsShown.contains(group)) continue;
    groupsShown.append(group);
    if (!menu_->isEmpty()) menu_->addSeparator();
    QAction* heading =
        menu_->addAction(menuText(metrics.elidedText(group, Qt::ElideRight, kNameWidth)));
    heading->setEnabled(false);
    auto* choices = new QActionGroup(entries_);
    // Set as the list holds them, then made exclusive: a list with two of a group on (written by
    // hand, say) is shown as it is.
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    int on = 0;
    for (const EntryItem& peer : items) {
      if (peer.isEmpty() || entryGroup(peer) != group) continue;
      choices->addAction(addEntry(peer));
      if (peer._status) ++on;
    }
    if (on <= 1) choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    afterGroup = true;
  }
  if (!menu_->isEmpty()) menu_->addSeparator();
  menu_->addActions(windowActions_);
}

void TrayMenu::follow(const QStringList& ids, bool on) {
  for (const QString& id : ids) {
    if (QAction* action = entryAction(id)) action->setChecked(on);
  }
}

void TrayMenu::setTheme(const Palette& palette) {
  menu_->setStyleSheet(fillStyleSheet(
      QStringLiteral("QMenu { color: @text@; background: @background@; border: 1px solid @border@; "
                     "padding: 4px 0px; }"
                     "QMenu::item { padding: 6px 24px 6px 8px; }"
                     "QMenu::item:selected { color: @accent@; background: @tint9@; }"
                     "QMenu::item:disabled { color: @info@; background: transparent; }"
                     "QMenu::separator { height: 1px; background: @border@; margin: 4px 0px; }"),
      palette));
}

bool TrayMenu::eventFilter(QObject* watched, QEvent* event) {
  // The window hides instead of closing only where the icon is there to bring it back.
  if (watched == window_ && event->type() == QEvent::Close && keepsRunning()) {
    event->ignore();
    window_->hide();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zun::ui
