/*
 * Lays a half-transparent layer over the parent widget and places a fixed-width card on it,
 * centred from left to right. open() and close() show and hide it, and an event filter on the
 * parent keeps it covering the window. setTheme() stores the palette before calling
 * themeChanged(), so subclasses read the new colours there.
 */
#include "ui/overlays/overlay.h"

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

Overlay::Overlay(int cardWidth, QWidget* parent) : QWidget(parent), card_(new QWidget(this)) {
  card_->setObjectName(QStringLiteral("dialogCard"));
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setFixedWidth(cardWidth);
  // The parent must not be null, here and in open().
  parent->installEventFilter(this);
  hide();
}

void Overlay::setTheme(const Palette& palette) {
  palette_ = palette;
  themeChanged();
  update();
}

void Overlay::open() {
  setGeometry(parentWidget()->rect());
  passWindowCloseClicks(this);
  raise();
  show();
  card_->adjustSize();
  // The top edge sits at 15% of the height but no higher than 20 pixels: a height of 600 gives 90,
  // one of 100 gives 20.
  card_->move((width() - card_->width()) / 2, std::max(20, height() * 15 / 100));
}

void Overlay::close() {
  hide();
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
  // A hidden overlay can ignore resizes because open() takes the parent's size afresh.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
    setGeometry(parentWidget()->rect());
    passWindowCloseClicks(this);
    card_->move((width() - card_->width()) / 2, std::max(20, height() * 15 / 100));
  }
  return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  fillRoundedRect(painter, QRectF(rect()), windowCornerRadius(this), QColor(0, 0, 0, 128));
}

void Overlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
  outsideClicked();
}

}  // namespace zun::ui
