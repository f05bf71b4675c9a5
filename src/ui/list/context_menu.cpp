/*
 * Shows a floating menu over a list of QActions and keeps it in step with AppState. A
 * contextMenuChanged signal reaches ContextMenu::follow(), which sizes and places the box, takes
 * the keys if the entry list had them, and starts the fade in or out. Items copy glyph, text and
 * tip from their action whenever it changes, and choosing one triggers that action. Closing runs
 * through the state: Escape asks AppState to close, and the widget hides only once the fade-out
 * has finished.
 */
#include "ui/list/context_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/list/sidebar.h"
#include "ui/look/focus_ring.h"
#include "ui/look/icons.h"
#include "ui/look/readable_colors.h"
#include "ui/state/app_state.h"
#include "ui/window/window_actions.h"

namespace zun::ui {
namespace {

// Room around the box for its shadow.
constexpr int kShadow = 12;

// Both sizeHint() and paintEvent() take their font from here, so the measured width is the drawn
// width.
QFont itemFont(QFont font) {
  font.setPixelSize(14);
  return font;
}

}  // namespace

ContextMenuItem::ContextMenuItem(QAction* action, QWidget* parent)
    : QWidget(parent), action_(action) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  connect(action_, &QAction::changed, this, &ContextMenuItem::follow);
  follow();
}

void ContextMenuItem::follow() {
  glyph_ = actionGlyph(action_);
  // The tip names the item's key.
  setToolTip(action_->toolTip());
  // Of what is copied here only the text affects sizeHint(), so other changes just repaint.
  if (text_ != action_->text()) {
    text_ = action_->text();
    updateGeometry();
  }
  update();
}

void ContextMenuItem::setColor(const QColor& color, const QColor& hover) {
  color_ = color;
  hover_ = hover;
  update();
}

QSize ContextMenuItem::sizeHint() const {
  const QFontMetrics metrics(itemFont(font()));
  // Left margin 16, glyph 16, gap 8, text, right margin 16: a 40 px text gives 96 px. paintEvent()
  // uses the same offsets, so change both together.
  return {16 + 16 + 8 + metrics.horizontalAdvance(text_) + 16,
          8 + std::max(16, metrics.height()) + 8};
}

void ContextMenuItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (hovered_ || hasFocus()) painter.fillRect(rect(), hover_);
  painter.drawPixmap(QRect(16, (height() - 16) / 2, 16, 16),
                     iconPixmap(glyph_, color_, 16, devicePixelRatioF()));
  painter.setFont(itemFont(font()));
  painter.setPen(color_);
  painter.drawText(rect().adjusted(16 + 16 + 8, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   text_);
  if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()).adjusted(2, 0, -2, 0), 3);
}

bool ContextMenuItem::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The menu's own keys: Enter chooses this item, never the window's edit.
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
      case Qt::Key_Escape:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // Accepting the override makes Qt deliver the key as a plain key press instead of firing a
        // shortcut bound to it.
        event->accept();
        return true;
      default:
        break;
    }
  }
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  return QWidget::event(event);
}

void ContextMenuItem::keyPressEvent(QKeyEvent* event) {
  auto* menu = qobject_cast<ContextMenu*>(parentWidget());
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Backtab:
      if (menu) menu->moveFocus(this, -1);
      break;
    case Qt::Key_Down:
    case Qt::Key_Tab:
      if (menu) menu->moveFocus(this, event->modifiers() & Qt::ShiftModifier ? -1 : 1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      activate();
      break;
    case Qt::Key_Escape:
      if (menu) menu->dismiss();
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void ContextMenuItem::activate() {
  // The keys go back to the list first, so that what the action opens returns them there.
  if (auto* menu = qobject_cast<ContextMenu*>(parentWidget())) menu->returnFocus();
  action_->trigger();
}

void ContextMenuItem::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the item that was pressed, so dragging off it before letting go
  // cancels the choice.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    action_->trigger();
  }
  event->accept();
}

void ContextMenuItem::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void ContextMenuItem::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

ContextMenu::ContextMenu(AppState& state, const QList<QAction*>& actions, QWidget* parent)
    : QWidget(parent),
      state_(state),
      opacity_(new QGraphicsOpacityEffect(this)),
      fade_(opacity_, "opacity") {
  setObjectName(QStringLiteral("contextMenu"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kShadow + 1, kShadow + 1 + 4, kShadow + 1, kShadow + 1 + 4);
  layout->setSpacing(0);
  // The menu's items, top to bottom.
  for (QAction* action : actions) {
    items_.append(new ContextMenuItem(action, this));
    items_.last()->setObjectName(action->objectName() + QStringLiteral("Item"));
    layout->addWidget(items_.last());
  }
  setGraphicsEffect(opacity_);
  fade_.setDuration(150);
  connect(&fade_, &QPropertyAnimation::finished, this, [this] {
    // Both fades end here; opacity 0 marks the closing one. Focus goes back before hide(), since
    // hiding would move it out of the menu and returnFocus() would then leave it alone.
    if (opacity_->opacity() == 0.0) {
      returnFocus();
      hide();
    }
  });
  connect(&state_, &AppState::contextMenuChanged, this, &ContextMenu::follow);
  hide();
  retranslate();
  // Made when the menu is first asked for: it opens at once.
  follow();
}

void ContextMenu::setTheme(const Palette& palette) {
  palette_ = palette;
  for (ContextMenuItem* item : items_) {
    item->setColor(item->action()->property("danger").toBool()
                       ? readableOn(palette.danger, palette.background)
                       : palette.text,
                   palette.fill);
  }
  update();
}

// The items take their texts from their actions.
void ContextMenu::retranslate() {
  fitContents();
}

// At least 120 px wide, or as wide as the longer text needs, plus room for the shadow.
void ContextMenu::fitContents() {
  adjustSize();
  resize(std::max(width(), 120 + 2 * kShadow), height());
}

QRect ContextMenu::boxGeometry() const {
  return geometry().adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

void ContextMenu::moveFocus(ContextMenuItem* from, int step) {
  const auto n = items_.size();
  const auto at = items_.indexOf(from);
  // Adding n keeps the sum from going negative: with two items, step -1 from item 0 gives (0 - 1 +
  // 2) % 2 = 1, the last one.
  items_.at(((at < 0 ? 0 : at) + step + n) % n)->setFocus(Qt::TabFocusReason);
}

// Focus moves only if it is still inside the menu, so a click elsewhere keeps it. The pointer is
// cleared either way, so the call after the fade-out changes nothing once activate() or dismiss()
// has returned the keys.
void ContextMenu::returnFocus() {
  const QWidget* focus = QApplication::focusWidget();
  if (focus && isAncestorOf(focus) && returnFocus_ && returnFocus_->isVisible()) {
    returnFocus_->setFocus(Qt::OtherFocusReason);
  }
  returnFocus_.clear();
}

void ContextMenu::dismiss() {
  returnFocus();
  state_.onCloseContextMenu();
}

void ContextMenu::follow() {
  if (state_.contextMenuVisible()) {
    fitContents();
    // At the pointer, or as far back as the box needs to stay inside the parent.
    const QPoint at = state_.contextMenuPosition();
    const QSize box = boxGeometry().size();
    const QSize room = parentWidget()->size();
    // The clamp is for the box, but move() places the widget with its shadow, hence the - kShadow.
    // In a parent 300 wide, a 120 box asked for at x = 250 lands at 180 and the widget at 168. A
    // parent smaller than the box pins it to 0.
    move(std::max(0, std::min(at.x(), room.width() - box.width())) - kShadow,
         std::max(0, std::min(at.y(), room.height() - box.height())) - kShadow);
    raise();
    // Opened from the entry list's keys, the menu takes them.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<RowList*>(focus)) {
      // Later changes find the focus on an item, not a RowList, so this stays the list the keys
      // came from.
      returnFocus_ = focus;
      show();
      items_.first()->setFocus(Qt::PopupFocusReason);
    }
    // The second test covers a menu that is fading out or was just shown by the key path above:
    // its end value is 0, or unset, which reads as 0. An open menu is only moved.
    if (!isVisible() || fade_.endValue().toReal() == 0.0) {
      show();
      fade_.stop();
      // A menu reopened in mid fade-out, say at 0.4, carries on from 0.4 rather than dropping to
      // 0.
      fade_.setStartValue(opacity_->opacity() < 1.0 && isVisible() ? opacity_->opacity() : 0.0);
      fade_.setEndValue(1.0);
      fade_.start();
    }
  } else if (isVisible()) {
    fade_.stop();
    fade_.setStartValue(opacity_->opacity());
    fade_.setEndValue(0.0);
    fade_.start();
  }
}

void ContextMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
  // Shadow 0 2px 12px at 10 % black, drawn as a few soft rings.
  for (int i = kShadow; i > 0; i -= 2) {
    QColor shade(0, 0, 0);
    // The rings overlap, so the shade builds up toward the box: alpha is 0 at i = 12 and about
    // 0.028 at i = 2. The widest reaches 6 px out, 8 px below with the offset, inside the 12 px
    // margin.
    shade.setAlphaF(0.1 * (1.0 - qreal(i) / kShadow) / 3.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(box.adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0 + 2), 4 + i / 2.0,
                            4 + i / 2.0);
  }
  painter.setBrush(palette_.background);
  painter.setPen(QPen(palette_.border, 1));
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void ContextMenu::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
