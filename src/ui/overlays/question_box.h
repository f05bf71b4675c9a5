#pragma once

#include <QLabel>
#include <QPushButton>

#include "ui/overlays/overlay.h"

namespace zun::ui {

// A yes-or-no question on a card: a title row (with a close button where the box has one), a
// warning icon beside the message, and a cancel/confirm footer. Cancel, the close button, Escape
// and a click beside the card close it; Enter presses confirm unless a button has the focus.
class QuestionBox : public Overlay {
  Q_OBJECT
 public:
  QLabel* message() const { return message_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  enum class CloseButton { No, Yes };
  QuestionBox(CloseButton closeButton, QWidget* parent);

  // A click on confirm; the box closes itself there.
  virtual void confirmed() = 0;
  // Sets the texts again in the current language.
  virtual void retranslate() {}

  QLabel* title() const { return title_; }
  // Null where the box has no close button.
  QPushButton* closeButton() const { return close_; }

  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void outsideClicked() override;
  void themeChanged() override;

 private:
  QLabel* title_;
  QLabel* icon_;
  QLabel* message_;
  QPushButton* close_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

}  // namespace zun::ui
