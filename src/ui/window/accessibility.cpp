#include "ui/window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/list/row_accessible.h"
#include "ui/list/sidebar.h"
#include "ui/overlays/overlay.h"
#include "ui/overlays/settings/settings_panel.h"
#include "ui/widgets/select_box.h"
#include "ui/widgets/select_box_accessible.h"
#include "ui/widgets/switch.h"
#include "ui/widgets/switch_accessible.h"
#include "ui/widgets/tab_strip.h"
#include "ui/widgets/tab_strip_accessible.h"
#include "ui/widgets/toast.h"
#include "ui/window/main_window.h"

namespace zun::ui {
namespace {

// Asked for every object, most derived class first, so a widget of ours is answered here before
// Qt's own interfaces for its base classes.
QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* toggle = qobject_cast<Switch*>(object)) return new SwitchAccessible(toggle);
  if (auto* row = qobject_cast<SidebarRow*>(object)) return new RowAccessible(row);
  if (auto* box = qobject_cast<SelectBox*>(object)) return new SelectBoxAccessible(box);
  // A strip that is a tab bar already has Qt's tab list.
  if (auto* strip = qobject_cast<TabStrip*>(object); strip && !object->inherits("QTabBar")) {
    return new TabStripAccessible(strip);
  }
  auto* widget = static_cast<QWidget*>(object);
  if (qobject_cast<MainWindow*>(object)) return new QAccessibleWidget(widget, QAccessible::Window);
  if (qobject_cast<RowList*>(object)) return new QAccessibleWidget(widget, QAccessible::List);
  if (qobject_cast<ToastHost*>(object)) {
    return new QAccessibleWidget(widget, QAccessible::AlertMessage);
  }
  // The modal overlays: their names are their headings.
  if (qobject_cast<Setting*>(object) || qobject_cast<Overlay*>(object)) {
    return new QAccessibleWidget(widget, QAccessible::Dialog);
  }
  return nullptr;
}

}  // namespace

void installAccessibility() {
  QAccessible::installFactory(accessibleFor);
}

}  // namespace zun::ui
