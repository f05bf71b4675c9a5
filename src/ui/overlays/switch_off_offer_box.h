#pragma once

#include <QLabel>
#include <QList>
#include <QPushButton>

#include "ui/overlays/overlay.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// The question after a switch to block mode: entries that hold exactly the lines the hosts file
// keeps outside ZUN's block would put them in the file twice; switch them off?
class SwitchOffOfferBox : public Overlay {
  Q_OBJECT
 public:
  SwitchOffOfferBox(AppState& state, QWidget* parent);
  void ask(const QList<EntryItem>& entries);
  void retranslate();

  QLabel* message() const { return message_; }
  QPushButton* keepButton() const { return keep_; }
  QPushButton* switchOffButton() const { return switchOff_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void outsideClicked() override;
  void themeChanged() override;

 private:
  AppState& state_;
  QList<EntryItem> entries_;
  QLabel* title_;
  QLabel* icon_;
  QLabel* message_;
  QPushButton* closeButton_;
  QPushButton* keep_;
  QPushButton* switchOff_;
};

}  // namespace zun::ui
