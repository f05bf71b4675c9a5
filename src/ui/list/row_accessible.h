#pragma once

#include <QAccessibleWidget>

namespace zun::ui {

class SidebarRow;

// A row of the entry list as assistive technology sees it: a list item named after its entry,
// described by whether the entry is on, its group, what a filter found in it and its marks;
// selected while its entry is shown. Press selects it as a click does, ShowMenu opens its menu.
class RowAccessible : public QAccessibleWidget {
 public:
  explicit RowAccessible(SidebarRow* row);
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

 private:
  SidebarRow* row() const;
};

}  // namespace zun::ui
