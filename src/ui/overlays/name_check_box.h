#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include "ui/overlays/overlay.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// Why a name resolves as it does on this machine, in words: the lines that map it, what a lookup
// through the hosts file returns, what the resolver answers now, and what to try, in order.
class NameCheckBox : public Overlay {
  Q_OBJECT
 public:
  NameCheckBox(AppState& state, QWidget* parent);
  // Opens for the name and asks the command layer about it.
  void check(const QString& name);

 signals:
  // The answer (or the error) is shown.
  void answered();

 protected:
  void changeEvent(QEvent* event) override;
  void outsideClicked() override { close(); }
  void themeChanged() override;

 private:
  void showAnswer();
  void retranslate();

  AppState& state_;
  QString name_;
  int asked_ = 0;
  bool done_ = false;
  QString error_;
  OrderedJson answer_;
  QStringList cacheCommands_;
  QLabel* title_;
  QLabel* body_;
  QPushButton* closeButton_;
  QPushButton* copy_;
  QPushButton* setAfterWrite_;
  QPushButton* done_button_;
};

}  // namespace zun::ui
