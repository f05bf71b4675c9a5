#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace zun::ui {

class TabStrip;

// The settings tabs as assistive technology sees them: a page tab list with one page tab per
// title, each selectable through its Press action the way a click selects it.
class TabStripAccessible : public QAccessibleWidget {
 public:
  explicit TabStripAccessible(TabStrip* strip);
  ~TabStripAccessible() override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  TabStrip* strip() const;

  mutable QHash<int, QAccessible::Id> tabs_;
};

}  // namespace zun::ui
