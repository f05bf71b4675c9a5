#pragma once

#include <QLabel>
#include <QPushButton>

#include "ui/overlays/overlay.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// The confirmation before an entry is deleted. Its texts are the same in both languages.
class ConfirmDeleteBox : public Overlay {
  Q_OBJECT
 public:
  ConfirmDeleteBox(AppState& state, QWidget* parent);
  void ask(const EntryItem& item);

  QLabel* message() const { return message_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void outsideClicked() override;
  void themeChanged() override;

 private:
  AppState& state_;
  QString id_;
  QLabel* title_;
  QLabel* icon_;
  QLabel* message_;
  QPushButton* closeButton_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

}  // namespace zun::ui
