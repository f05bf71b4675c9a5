/*
 * Presents the box to assistive technology as a combo box whose value is the current text and
 * whose actions open the popup.
 */
#include "ui/widgets/select_box_accessible.h"

#include <QAbstractItemView>

#include "ui/widgets/select_box.h"

namespace zun::ui {

SelectBoxAccessible::SelectBoxAccessible(SelectBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox) {}

SelectBox* SelectBoxAccessible::box() const {
  // The cast holds because the constructor accepts only a SelectBox.
  return static_cast<SelectBox*>(widget());
}

QString SelectBoxAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return box()->currentText();
  return QAccessibleWidget::text(t);
}

QAccessible::State SelectBoxAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.expandable = true;
  state.hasPopup = true;
  // The list view sits inside the popup, so it is visible only while that is open.
  state.expanded = box()->view()->isVisible();
  state.collapsed = !state.expanded;
  return state;
}

QStringList SelectBoxAccessible::actionNames() const {
  if (!box()->isEnabled()) return {};
  return {showMenuAction(), pressAction()};
}

void SelectBoxAccessible::doAction(const QString& actionName) {
  // Checked here too, since the box may be disabled after its actions were listed.
  if (!box()->isEnabled()) return;
  if (actionName == showMenuAction() || actionName == pressAction()) box()->showPopup();
}

}  // namespace zun::ui
