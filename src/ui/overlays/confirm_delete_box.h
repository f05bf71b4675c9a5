#pragma once

#include "ui/overlays/question_box.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// The confirmation before an entry is deleted. Its texts are the same in both languages.
class ConfirmDeleteBox : public QuestionBox {
  Q_OBJECT
 public:
  ConfirmDeleteBox(AppState& state, QWidget* parent);
  void ask(const EntryItem& item);

 protected:
  void confirmed() override;

 private:
  AppState& state_;
  QString id_;
};

}  // namespace zun::ui
