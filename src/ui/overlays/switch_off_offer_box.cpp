#include "ui/overlays/switch_off_offer_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/look/icons.h"
#include "ui/overlays/focus_trap.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {

SwitchOffOfferBox::SwitchOffOfferBox(AppState& state, QWidget* parent)
    : Overlay(420, parent),
      state_(state),
      title_(new QLabel(card_)),
      icon_(new QLabel(card_)),
      message_(new QLabel(card_)),
      closeButton_(new QPushButton(card_)),
      keep_(footerButton(card_, false)),
      switchOff_(footerButton(card_, true)) {
  setObjectName(QStringLiteral("switchOffOfferBox"));
  setFocusPolicy(Qt::StrongFocus);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  message_->setObjectName(QStringLiteral("switchOffOfferText"));
  message_->setWordWrap(true);
  closeButton_->setObjectName(QStringLiteral("boxClose"));
  closeButton_->setFixedSize(16, 16);
  closeButton_->setCursor(Qt::PointingHandCursor);
  closeButton_->setFlat(true);
  keep_->setObjectName(QStringLiteral("keepEntriesOn"));
  switchOff_->setObjectName(QStringLiteral("switchEntriesOff"));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(15, 15, 15, 10);
  top->addWidget(title_, 1);
  top->addWidget(closeButton_, 0, Qt::AlignTop);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(15, 10, 15, 10);
  body->setSpacing(12);
  body->addWidget(icon_, 0, Qt::AlignTop);
  body->addWidget(message_, 1);
  auto* buttons = footer(keep_, switchOff_);
  buttons->setContentsMargins(15, 5, 15, 15);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addLayout(body);
  layout->addLayout(buttons);

  for (QPushButton* button : {closeButton_, keep_, switchOff_}) button->setAutoDefault(true);
  // Escape keeps the entries as they are; Enter switches them off.
  new FocusTrap(
      this, [this] { close(); }, [this] { switchOff_->click(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  connect(keep_, &QPushButton::clicked, this, [this] { close(); });
  connect(switchOff_, &QPushButton::clicked, this, [this] {
    close();
    for (const EntryItem& item : std::as_const(entries_)) state_.onToggleStatus(item.id, false);
    entries_.clear();
  });
  retranslate();
}

void SwitchOffOfferBox::ask(const QList<EntryItem>& entries) {
  entries_ = entries;
  retranslate();
  open();
  setFocus();
}

void SwitchOffOfferBox::retranslate() {
  title_->setText(zt("仅 ZUN 区块"));
  setAccessibleName(title_->text());
  closeButton_->setToolTip(zt("关闭"));
  closeButton_->setAccessibleName(zt("关闭"));
  keep_->setText(zt("保持开启"));
  switchOff_->setText(zt("关闭条目"));
  QStringList names;
  for (const EntryItem& item : std::as_const(entries_)) names.append(item.name);
  message_->setText(
      zt("hosts 文件中 ZUN "
         "区块以外的行会原样保留，它们与“%1”的内容相同。关闭“%1”，以免这些行在文件中出现两次？")
          .arg(names.join(zt("”、“"))));
}

void SwitchOffOfferBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  Overlay::keyPressEvent(event);
}

void SwitchOffOfferBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  Overlay::changeEvent(event);
}

void SwitchOffOfferBox::outsideClicked() {
  close();
}

void SwitchOffOfferBox::themeChanged() {
  icon_->setPixmap(iconPixmap(QStringLiteral("warning"), palette_.warning, 24, 2.0));
  icon_->setFixedSize(24, 24);
  icon_->setScaledContents(true);
  closeButton_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette_.info, 16, 2.0)));
}

}  // namespace zun::ui
