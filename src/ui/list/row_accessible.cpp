/*
 * Describes a sidebar row to assistive technology, reading title, toggle and active state from the
 * SidebarRow at each query, so nothing is cached here. Press and ShowMenu are turned into the
 * row's own signals.
 */
#include "ui/list/row_accessible.h"

#include "ui/list/sidebar.h"
#include "ui/state/i18n.h"

namespace zun::ui {

RowAccessible::RowAccessible(SidebarRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

SidebarRow* RowAccessible::row() const {
  // The constructor takes only a SidebarRow, so the cast holds.
  return static_cast<SidebarRow*>(widget());
}

QString RowAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name) return row()->title();
  if (t == QAccessible::Description) {
    QStringList parts;
    if (row()->toggle()) parts.append(row()->toggle()->isChecked() ? zt("已开启") : zt("已关闭"));
    // The group, what a filter found and the marks' tips, as the list sets them.
    if (const QString more = row()->accessibleDescription(); !more.isEmpty()) parts.append(more);
    // A toggle that is on plus the description "X" gives "已开启 · X"; with neither, the result is
    // empty.
    return parts.join(QStringLiteral(" · "));
  }
  return QAccessibleWidget::text(t);
}

QAccessible::State RowAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.selectable = true;
  state.selected = row()->isActive();
  if (row()->toggle()) {
    state.checkable = true;
    state.checked = row()->toggle()->isChecked();
  }
  return state;
}

QStringList RowAccessible::actionNames() const {
  QStringList names{pressAction()};
  // The system hosts item has no menu.
  if (row()->toggle()) names.append(showMenuAction());
  return names;
}

void RowAccessible::doAction(const QString& actionName) {
  if (actionName == pressAction()) emit row()->clicked();
  // The toggle is tested here as well, because a caller can pass a name that actionNames() did not
  // list. With no pointer involved, the row's centre serves as the menu position.
  if (actionName == showMenuAction() && row()->toggle()) {
    emit row()->contextRequested(row()->mapToGlobal(row()->rect().center()));
  }
}

}  // namespace zun::ui
