#pragma once

#include <functional>

#include "ui/overlays/question_box.h"

namespace zun::ui {

// The question before the settings go back to their defaults: a click on confirm resets, cancel,
// Escape or a click beside the card leave everything as it is.
class ConfirmResetBox : public QuestionBox {
  Q_OBJECT
 public:
  explicit ConfirmResetBox(QWidget* parent);
  // Opens the box; `confirmed` runs when the user confirms.
  void ask(std::function<void()> confirmed);
  void retranslate() override;

 protected:
  void confirmed() override;

 private:
  std::function<void()> confirmed_;
};

}  // namespace zun::ui
