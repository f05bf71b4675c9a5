/*
 * Takes the system password in a single field and passes it to the application state.
 * onSetVisible() opens and closes the dialog and wipes the field both ways. confirm() sends the
 * text and waits for a callback: success wipes the field, reloads the data and closes, while
 * failure leaves the dialog open for another try.
 */
#include "ui/overlays/permission_dialog.h"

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
#include "ui/overlays/remote_fields.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"
#include "ui/widgets/switch.h"

namespace zun::ui {

PermissionDialog::PermissionDialog(AppState& state, QWidget* parent)
    : FormOverlay(parent),
      state_(state),
      notice_(new QLabel(card_)),
      passwordLabel_(formLabel(card_)),
      password_(new QLineEdit(card_)),
      reveal_(new QAction(this)) {
  setObjectName(QStringLiteral("permissionDialog"));
  notice_->setObjectName(QStringLiteral("warningNotice"));
  notice_->setWordWrap(true);
  passwordLabel_->setTextFormat(Qt::RichText);
  password_->setObjectName(QStringLiteral("passwordField"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setClearButtonEnabled(true);
  reveal_->setCheckable(true);
  password_->addAction(reveal_, QLineEdit::TrailingPosition);
  reachFieldButtons(password_);
  connect(reveal_, &QAction::toggled, this, [this](bool shown) {
    password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    themeChanged();
  });

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 0, 20, 10);
  body->setSpacing(10);
  body->addWidget(notice_);
  body->addLayout(formRow(passwordLabel_, password_));
  setBody(body);

  connect(password_, &QLineEdit::textChanged, this, &PermissionDialog::updateButtons);
  connect(password_, &QLineEdit::returnPressed, this, &PermissionDialog::submit);
  retranslate();
  // Nothing has been typed yet, so no textChanged has set the buttons for the empty field.
  updateButtons();
}

void PermissionDialog::onSetVisible(bool visible) {
  // The password lives only in the field, and only while the dialog is in use.
  password_->clear();
  // Unchecking a revealed field fires toggled, which puts the masked echo mode back before the
  // next use.
  reveal_->setChecked(false);
  if (visible) {
    open();
    password_->setFocus();
  } else {
    // A dialog dismissed while a request is pending must not come back busy.
    setBusy(false);
    close();
  }
  // Clearing a field that is already empty emits no textChanged, so the buttons are updated
  // explicitly.
  updateButtons();
}

// Trimming serves this test alone: three spaces count as empty, but a password with spaces around
// it is sent unchanged by confirm().
bool PermissionDialog::formComplete() const {
  return !password_->text().trimmed().isEmpty();
}

void PermissionDialog::confirm() {
  // Set before the call, so that a callback that runs at once can still end the busy state.
  setBusy(true);
  // The reply may come after the dialog is destroyed; the pointer is then null and the callback
  // does nothing.
  QPointer<PermissionDialog> self(this);
  state_.onPasswordConfirm(password_->text(), [self](bool ok) {
    if (!self) return;
    if (ok) {
      self->password_->clear();
      self->state_.onInitData();
      self->onSetVisible(false);
    }
    self->setBusy(false);
  });
}

void PermissionDialog::retranslateForm() {
  heading_->setText(zt("权限设置"));
  notice_->setText(zt("注：由于系统的安全性，在修改系统Host文件时，需要输入系统密码进行安全确认"));
  passwordLabel_->setText(requiredLabel(zt("系统密码")));
  password_->setPlaceholderText(zt("请输入系统密码"));
  confirm_->setText(zt("确认"));
  nameByLabel(password_, passwordLabel_);
  reveal_->setText(zt("显示密码"));
}

void PermissionDialog::themeChanged() {
  reveal_->setIcon(QIcon(iconPixmap(QStringLiteral("eye"), palette_.info, 16, 2.0)));
}

}  // namespace zun::ui
