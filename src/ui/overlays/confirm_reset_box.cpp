#include "ui/overlays/confirm_reset_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/look/icons.h"
#include "ui/overlays/focus_trap.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {

ConfirmResetBox::ConfirmResetBox(QWidget* parent)
    : Overlay(420, parent),
      title_(new QLabel(card_)),
      icon_(new QLabel(card_)),
      message_(new QLabel(card_)),
      cancel_(footerButton(card_, false)),
      confirm_(footerButton(card_, true)) {
  setObjectName(QStringLiteral("confirmResetBox"));
  setFocusPolicy(Qt::StrongFocus);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  message_->setObjectName(QStringLiteral("confirmResetMessage"));
  message_->setWordWrap(true);
  cancel_->setObjectName(QStringLiteral("confirmResetCancel"));
  confirm_->setObjectName(QStringLiteral("confirmResetConfirm"));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(15, 15, 15, 10);
  top->addWidget(title_, 1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(15, 10, 15, 10);
  body->setSpacing(12);
  body->addWidget(icon_, 0, Qt::AlignTop);
  body->addWidget(message_, 1);
  auto* buttons = footer(cancel_, confirm_);
  buttons->setContentsMargins(15, 5, 15, 15);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addLayout(body);
  layout->addLayout(buttons);

  for (QPushButton* button : {cancel_, confirm_}) button->setAutoDefault(true);
  new FocusTrap(
      this, [this] { close(); }, [this] { confirm_->click(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    close();
    if (auto confirmed = std::exchange(confirmed_, {})) confirmed();
  });
  retranslate();
}

void ConfirmResetBox::ask(std::function<void()> confirmed) {
  confirmed_ = std::move(confirmed);
  open();
  raise();
  setFocus();
}

void ConfirmResetBox::retranslate() {
  title_->setText(zt("重置设置"));
  message_->setText(zt("确定要把所有设置恢复为默认值吗？"));
  cancel_->setText(zt("取消"));
  confirm_->setText(zt("重置"));
}

void ConfirmResetBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  Overlay::keyPressEvent(event);
}

void ConfirmResetBox::outsideClicked() {
  close();
}

void ConfirmResetBox::themeChanged() {
  icon_->setPixmap(iconPixmap(QStringLiteral("warning"), palette_.warning, 24, 2.0));
  icon_->setFixedSize(24, 24);
  icon_->setScaledContents(true);
}

void ConfirmResetBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  Overlay::changeEvent(event);
}

}  // namespace zun::ui
