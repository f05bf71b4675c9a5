#pragma once

#include <QAccessibleWidget>

namespace zun::ui {

class Switch;

// What assistive technology sees of a Switch: a check box with its name and state whose Toggle
// and Press actions click it as the pointer does, so whatever a click saves is saved.
class SwitchAccessible : public QAccessibleWidget {
 public:
  explicit SwitchAccessible(Switch* toggle);
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString& actionName) const override;

 private:
  Switch* toggle() const;
};

}  // namespace zun::ui
