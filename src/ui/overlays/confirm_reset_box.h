#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>

#include "ui/overlays/overlay.h"

namespace zun::ui {

// The question before the settings go back to their defaults: a click on confirm resets, cancel,
// Escape or a click beside the card leave everything as it is.
class ConfirmResetBox : public Overlay {
  Q_OBJECT
 public:
  explicit ConfirmResetBox(QWidget* parent);
  // Opens the box; `confirmed` runs when the user confirms.
  void ask(std::function<void()> confirmed);
  void retranslate();

  QLabel* message() const { return message_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void outsideClicked() override;
  void themeChanged() override;
  void changeEvent(QEvent* event) override;

 private:
  std::function<void()> confirmed_;
  QLabel* title_;
  QLabel* icon_;
  QLabel* message_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

}  // namespace zun::ui
