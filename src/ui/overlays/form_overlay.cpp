#include "ui/overlays/form_overlay.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QVBoxLayout>

#include "ui/look/icons.h"
#include "ui/look/style_sheet.h"
#include "ui/overlays/focus_trap.h"
#include "ui/overlays/remote_fields.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"
#include "ui/widgets/switch.h"

namespace zun::ui {

FormOverlay::FormOverlay(QWidget* parent) : Overlay(500, parent), heading_(headingLabel(card_)) {
  // Only the footer's buttons close a form: Escape stays in it and closes nothing, so a half
  // typed form is never lost by a stray key.
  new FocusTrap(this, [] {});
}

void FormOverlay::setBody(QLayout* body) {
  cancel_ = footerButton(card_, false);
  confirm_ = footerButton(card_, true);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(heading_);
  layout->addLayout(body);
  layout->addLayout(footer(cancel_, confirm_));
  connect(confirm_, &QPushButton::clicked, this, &FormOverlay::submit);
  connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
}

void FormOverlay::submit() {
  if (busy_ || !formComplete()) return;
  confirm();
}

void FormOverlay::setBusy(bool busy) {
  busy_ = busy;
  updateButtons();
}

void FormOverlay::updateButtons() {
  confirm_->setEnabled(!busy_ && formComplete());
  cancel_->setEnabled(!busy_);
}

void FormOverlay::retranslate() {
  cancel_->setText(zt("取消"));
  retranslateForm();
  // A dialog is known by its heading.
  setAccessibleName(heading_->text());
}

void FormOverlay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  Overlay::changeEvent(event);
}

}  // namespace zun::ui
