/*
 * Puts one yes-or-no question on the card inherited from QuestionBox and holds the caller's
 * callback from ask() until the user confirms.
 */
#include "ui/overlays/confirm_reset_box.h"

#include <utility>

#include "ui/state/i18n.h"

namespace zun::ui {

ConfirmResetBox::ConfirmResetBox(QWidget* parent) : QuestionBox(CloseButton::No, parent) {
  setObjectName(QStringLiteral("confirmResetBox"));
  message()->setObjectName(QStringLiteral("confirmResetMessage"));
  cancelButton()->setObjectName(QStringLiteral("confirmResetCancel"));
  confirmButton()->setObjectName(QStringLiteral("confirmResetConfirm"));
  retranslate();
}

void ConfirmResetBox::ask(std::function<void()> confirmed) {
  confirmed_ = std::move(confirmed);
  open();
  raise();
  setFocus();
}

void ConfirmResetBox::retranslate() {
  title()->setText(zt("重置设置"));
  message()->setText(zt("确定要把所有设置恢复为默认值吗？"));
  cancelButton()->setText(zt("取消"));
  confirmButton()->setText(zt("重置"));
}

void ConfirmResetBox::confirmed() {
  close();
  // The exchange empties the member before the call, so the callback runs at most once per ask()
  // and may itself call ask() again.
  if (auto reset = std::exchange(confirmed_, {})) reset();
}

}  // namespace zun::ui
