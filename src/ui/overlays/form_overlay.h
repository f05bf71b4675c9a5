#pragma once

#include <QLabel>
#include <QPushButton>

#include "ui/overlays/overlay.h"

namespace zun::ui {

// A dialog holding a form: a heading, the body its subclass gives, and a footer with cancel and
// confirm. Confirm is offered while the form is complete and the dialog is not busy; Enter in a
// field confirms the same way, and a busy dialog takes neither button.
class FormOverlay : public Overlay {
  Q_OBJECT
 public:
  explicit FormOverlay(QWidget* parent);
  void retranslate();

  QLabel* heading() const { return heading_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  bool isBusy() const { return busy_; }

 protected:
  // Lays out the card around `body`: made after the body's fields, the footer's buttons come
  // after them in the focus chain.
  void setBody(QLayout* body);
  // Whether the form may be confirmed as it stands.
  virtual bool formComplete() const = 0;
  // The confirm step, run only for a complete form of a dialog that is not busy.
  virtual void confirm() = 0;
  // What cancel does.
  virtual void dismiss() = 0;
  // The heading, the confirm button's text and the body's texts.
  virtual void retranslateForm() = 0;

  // Confirms if the form is complete and nothing is busy.
  void submit();
  void setBusy(bool busy);
  void updateButtons();
  void changeEvent(QEvent* event) override;

  QLabel* heading_;
  QPushButton* cancel_ = nullptr;
  QPushButton* confirm_ = nullptr;

 private:
  bool busy_ = false;
};

}  // namespace zun::ui
