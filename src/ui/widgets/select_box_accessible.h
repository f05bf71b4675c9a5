#pragma once

#include <QAccessibleWidget>

namespace zun::ui {

class SelectBox;

// A drop-down list as assistive technology sees it: named by its label (Qt's own interface names
// it by its value on Linux), with the chosen item as its value and an action that opens the list.
class SelectBoxAccessible : public QAccessibleWidget {
 public:
  explicit SelectBoxAccessible(SelectBox* box);
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

 private:
  SelectBox* box() const;
};

}  // namespace zun::ui
