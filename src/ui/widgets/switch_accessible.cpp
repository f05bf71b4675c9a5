/*
 * Presents a Switch as a check box, reading its state from the widget at each query and turning
 * the toggle and press actions into a click.
 */
#include "ui/widgets/switch_accessible.h"

#include "ui/widgets/switch.h"

namespace zun::ui {

SwitchAccessible::SwitchAccessible(Switch* toggle)
    : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

Switch* SwitchAccessible::toggle() const {
  // The cast holds because the constructor takes nothing but a Switch.
  return static_cast<Switch*>(widget());
}

QAccessible::State SwitchAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.checkable = true;
  state.checked = toggle()->isChecked();
  return state;
}

QStringList SwitchAccessible::actionNames() const {
  // A disabled switch offers no action; doAction() checks again, since it can be called without
  // asking for the names first.
  if (!toggle()->isEnabled()) return {};
  return {toggleAction(), pressAction()};
}

void SwitchAccessible::doAction(const QString& actionName) {
  if (!toggle()->isEnabled()) return;
  // A click, not a bare state change: the switch's owner saves on clicked().
  if (actionName == toggleAction() || actionName == pressAction()) toggle()->click();
}

QStringList SwitchAccessible::keyBindingsForAction(const QString& actionName) const {
  if (actionName == toggleAction() || actionName == pressAction()) {
    return {QStringLiteral("Space")};
  }
  return {};
}

}  // namespace zun::ui
