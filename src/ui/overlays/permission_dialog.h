#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include "ui/overlays/form_overlay.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// Asks for the system password when a save was refused for lack of rights.
class PermissionDialog : public FormOverlay {
  Q_OBJECT
 public:
  PermissionDialog(AppState& state, QWidget* parent);
  void onSetVisible(bool visible);

  QLineEdit* passwordField() const { return password_; }
  bool isLoading() const { return isBusy(); }

 protected:
  bool formComplete() const override;
  void confirm() override;
  // Cancelled: the hosts file stays behind the entries, which the header says until a write.
  void dismiss() override {
    state_.onPasswordCancelled();
    onSetVisible(false);
  }
  void retranslateForm() override;
  void themeChanged() override;

 private:
  AppState& state_;
  QLabel* notice_;
  QLabel* passwordLabel_;
  QLineEdit* password_;
  QAction* reveal_;
};

}  // namespace zun::ui
