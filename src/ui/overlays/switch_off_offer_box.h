#pragma once

#include <QList>

#include "ui/overlays/question_box.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// The question after a switch to block mode: entries that hold exactly the lines the hosts file
// keeps outside ZUN's block would put them in the file twice; switch them off?
class SwitchOffOfferBox : public QuestionBox {
  Q_OBJECT
 public:
  SwitchOffOfferBox(AppState& state, QWidget* parent);
  void ask(const QList<EntryItem>& entries);
  void retranslate() override;

  QPushButton* keepButton() const { return cancelButton(); }
  QPushButton* switchOffButton() const { return confirmButton(); }

 protected:
  // Escape keeps the entries as they are; confirm (and Enter) switches them off.
  void confirmed() override;

 private:
  AppState& state_;
  QList<EntryItem> entries_;
};

}  // namespace zun::ui
