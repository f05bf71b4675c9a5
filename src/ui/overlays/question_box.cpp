/*
 * Builds a question card and sends every way out of it to one of two ends. Cancel, the close
 * button, Escape and a click outside call close(), while confirm calls confirmed(), which the
 * derived box implements. The constructor sets no texts, so a derived class has to fill them in,
 * and retranslate() runs again when the language changes.
 */
#include "ui/overlays/question_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/look/icons.h"
#include "ui/overlays/focus_trap.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {

QuestionBox::QuestionBox(CloseButton closeButton, QWidget* parent)
    : Overlay(420, parent),
      title_(new QLabel(card_)),
      icon_(new QLabel(card_)),
      message_(new QLabel(card_)),
      close_(closeButton == CloseButton::Yes ? new QPushButton(card_) : nullptr),
      cancel_(footerButton(card_, false)),
      confirm_(footerButton(card_, true)) {
  setFocusPolicy(Qt::StrongFocus);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  message_->setWordWrap(true);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(15, 15, 15, 10);
  top->addWidget(title_, 1);
  // close_ is null for CloseButton::No, so it is tested here, in the loop below and in
  // themeChanged().
  if (close_) {
    close_->setObjectName(QStringLiteral("boxClose"));
    close_->setFixedSize(16, 16);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setFlat(true);
    top->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
  }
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

  // Enter confirms, unless a button has the focus: then Enter and Space press that one.
  for (QPushButton* button : {close_, cancel_, confirm_}) {
    if (button) button->setAutoDefault(true);
  }
  // The second callback goes through click(), so it reaches confirmed() by the same signal as the
  // mouse, and only while confirm is enabled.
  new FocusTrap(
      this, [this] { close(); },
      [this] {
        if (confirm_->isEnabled()) confirm_->click();
      });
  connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
  // The lambda makes the virtual call at click time, when the derived box is fully built;
  // confirmed() has no body in this class.
  connect(confirm_, &QPushButton::clicked, this, [this] { confirmed(); });
}

void QuestionBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  Overlay::keyPressEvent(event);
}

void QuestionBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  Overlay::changeEvent(event);
}

void QuestionBox::outsideClicked() {
  close();
}

void QuestionBox::themeChanged() {
  // Drawn at a fixed ratio of 2 and scaled into the 24 by 24 label.
  icon_->setPixmap(iconPixmap(QStringLiteral("warning"), palette_.warning, 24, 2.0));
  icon_->setFixedSize(24, 24);
  icon_->setScaledContents(true);
  if (close_) close_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette_.info, 16, 2.0)));
}

}  // namespace zun::ui
