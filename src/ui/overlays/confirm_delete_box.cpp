#include "ui/overlays/confirm_delete_box.h"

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

ConfirmDeleteBox::ConfirmDeleteBox(AppState& state, QWidget* parent)
    : Overlay(420, parent),
      state_(state),
      title_(new QLabel(QStringLiteral("确认删除"), card_)),
      icon_(new QLabel(card_)),
      message_(new QLabel(card_)),
      closeButton_(new QPushButton(card_)),
      cancel_(footerButton(card_, false)),
      confirm_(footerButton(card_, true)) {
  setObjectName(QStringLiteral("confirmDeleteBox"));
  setFocusPolicy(Qt::StrongFocus);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  message_->setWordWrap(true);
  closeButton_->setObjectName(QStringLiteral("boxClose"));
  closeButton_->setFixedSize(16, 16);
  closeButton_->setCursor(Qt::PointingHandCursor);
  closeButton_->setFlat(true);
  cancel_->setText(QStringLiteral("取消"));
  confirm_->setText(QStringLiteral("确定"));
  setAccessibleName(title_->text());

  auto* top = new QHBoxLayout;
  top->setContentsMargins(15, 15, 15, 10);
  top->addWidget(title_, 1);
  top->addWidget(closeButton_, 0, Qt::AlignTop);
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

  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  // Enter confirms, unless a button has the focus: then Enter and Space press that one.
  for (QPushButton* button : {closeButton_, cancel_, confirm_}) button->setAutoDefault(true);
  new FocusTrap(
      this, [this] { close(); },
      [this] {
        if (confirm_->isEnabled()) confirm_->click();
      });
  connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // The box closes at once; the delete goes on without it.
    confirm_->setText(QStringLiteral("Loading..."));
    confirm_->setEnabled(false);
    close();
    state_.onDeleteItem(id_);
  });
}

void ConfirmDeleteBox::ask(const EntryItem& item) {
  id_ = item.id;
  message_->setText(QStringLiteral("确定要删除配置 \"") + item.name + QStringLiteral("\" 吗？"));
  confirm_->setText(QStringLiteral("确定"));
  confirm_->setEnabled(true);
  closeButton_->setAccessibleName(zt("关闭"));
  open();
  setFocus();
}

void ConfirmDeleteBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  Overlay::keyPressEvent(event);
}

void ConfirmDeleteBox::outsideClicked() {
  close();
}

void ConfirmDeleteBox::themeChanged() {
  icon_->setPixmap(iconPixmap(QStringLiteral("warning"), palette_.warning, 24, 2.0));
  icon_->setFixedSize(24, 24);
  icon_->setScaledContents(true);
  closeButton_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette_.info, 16, 2.0)));
}

}  // namespace zun::ui
