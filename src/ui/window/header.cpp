/*
 * Draws the window's own title bar and turns clicks and drags on it into window operations. Header
 * lays out the disc buttons, the title, the tag, the mark for an outdated hosts file and one
 * ToolIcon per placed action. State flows one way: AppState's signals lead to refresh() or
 * refreshBehind(), which read the state again and rewrite the widgets, while clicks go to the
 * window, to an action or back to AppState. Colours arrive through setTheme() and texts through
 * retranslate(). The mouse handlers share the pressed_ and moving_ flags, and toggleMaximized()
 * serves both the button and the double click.
 */
#include "ui/window/header.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "ui/look/fixed_colors.h"
#include "ui/look/focus_ring.h"
#include "ui/look/icons.h"
#include "ui/state/app_state.h"
#include "ui/state/i18n.h"
#include "ui/window/system_grab.h"
#include "ui/window/window_actions.h"

namespace zun::ui {
namespace {

// Goes from base towards over by amount, channel by channel: 255 towards 55 at 0.10 gives 235.
// Alpha is not carried over, so the result is opaque.
QColor mixed(const QColor& base, const QColor& over, qreal amount) {
  const auto channel = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
  return QColor(channel(base.red(), over.red()), channel(base.green(), over.green()),
                channel(base.blue(), over.blue()));
}

}  // namespace

WindowButton::WindowButton(const QString& glyph, QColor fill, QColor hoverFill, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), fill_(fill), hoverFill_(hoverFill) {
  setFixedSize(sizeHint());
  // Reached by Tab but not by a click, so using the mouse here leaves the keyboard focus where it
  // was.
  setFocusPolicy(Qt::TabFocus);
  animation_.setDuration(200);
  animation_.setEasingCurve(QEasingCurve::InOutQuad);
  // One animation drives two values, packed in a point: x is the scale and y the opacity.
  // animateTo() must pack them in the same order.
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const QPointF v = value.toPointF();
    scale_ = v.x();
    opacity_ = v.y();
    update();
  });
}

void WindowButton::animateTo(qreal scale, qreal opacity) {
  animation_.stop();
  // Starts from what is shown now, not from the last target, so a change of direction halfway does
  // not jump.
  animation_.setStartValue(QPointF(scale_, opacity_));
  animation_.setEndValue(QPointF(scale, opacity));
  animation_.start();
}

void WindowButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  animateTo(1.1, 0.8);
  QAbstractButton::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  animateTo(1.0, 1.0);
  QAbstractButton::leaveEvent(event);
}

void WindowButton::mousePressEvent(QMouseEvent* event) {
  animateTo(0.95, hovered_ ? 0.8 : 1.0);
  QAbstractButton::mousePressEvent(event);
}

void WindowButton::mouseReleaseEvent(QMouseEvent* event) {
  // Runs before the base class, whose release handler emits clicked and so may already close or
  // resize the window.
  animateTo(hovered_ ? 1.1 : 1.0, hovered_ ? 0.8 : 1.0);
  QAbstractButton::mouseReleaseEvent(event);
}

void WindowButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  const QPointF centre = QRectF(rect()).center();
  // At rest the disc is 15 px across; at the hover scale of 1.1 it is 16.5 px, which still fits
  // the 17 px box.
  const qreal radius = 7.5 * scale_;
  painter.setPen(Qt::NoPen);
  painter.setBrush(hovered_ ? hoverFill_ : fill_);
  painter.drawEllipse(centre, radius, radius);
  const int glyph = qRound(10 * scale_);
  const QPixmap pixmap = iconPixmap(glyph_, kWindowGlyph, glyph, devicePixelRatioF());
  // The target is in logical pixels and the source in the pixmap's own, so a pixmap made for a
  // dense screen is fitted into the glyph's square.
  painter.drawPixmap(QRectF(centre.x() - glyph / 2.0, centre.y() - glyph / 2.0, glyph, glyph),
                     pixmap, QRectF(pixmap.rect()));
  if (showsFocusRing(this)) {
    // Back to full opacity, or the ring would fade together with a hovered disc.
    painter.setOpacity(1.0);
    paintFocusRing(painter, QRectF(rect()), width() / 2.0);
  }
}

ToolIcon::ToolIcon(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_->trigger();
  });
}

// The action must not be null, since follow() reads it at once. The tool keeps a plain pointer and
// does not take ownership.
void ToolIcon::setAction(QAction* action) {
  action_ = action;
  auto follow = [this] {
    glyph_ = actionGlyph(action_);
    tip_ = action_->toolTip();
    setAccessibleName(action_->text());
    setEnabled(action_->isEnabled());
    update();
  };
  connect(action_, &QAction::changed, this, follow);
  // The signal reports later changes only; this call fills in the glyph, tip, name and enabled
  // state the action has now.
  follow();
}

void ToolIcon::setColor(const QColor& color) {
  color_ = color;
  update();
}

void ToolIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap pixmap = iconPixmap(glyph_, color_, width(), devicePixelRatioF());
  if (showsFocusRing(this)) {
    // The glyph a little smaller, so that the ring around it stays clear of it.
    painter.drawPixmap(rect().adjusted(3, 3, -3, -3), pixmap);
    paintFocusRing(painter, QRectF(rect()), 4);
    return;
  }
  painter.drawPixmap(rect(), pixmap);
}

// A dark tip centred above the icon; a top-level tool window so it may leave the window.
void ToolIcon::enterEvent(QEnterEvent* event) {
  // Made on the first hover and reused after that. As a child of the tool it is deleted with it,
  // although it is a window of its own.
  if (!tipLabel_) {
    tipLabel_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    tipLabel_->setObjectName(QStringLiteral("darkTip"));
  }
  tipLabel_->setText(tip_);
  // The size has to be settled before the move, which uses it. For a 20 px tool at screen position
  // (500, 100) and a tip of 60 by 24, the tip goes to (480, 70).
  tipLabel_->adjustSize();
  const QPoint top = mapToGlobal(QPoint(width() / 2, 0));
  tipLabel_->move(top.x() - tipLabel_->width() / 2, top.y() - tipLabel_->height() - 6);
  tipLabel_->show();
  QAbstractButton::enterEvent(event);
}

void ToolIcon::leaveEvent(QEvent* event) {
  if (tipLabel_) tipLabel_->hide();
  QAbstractButton::leaveEvent(event);
}

// Being a separate window, the tip would stay on the screen if the tool were hidden under the
// pointer.
void ToolIcon::hideEvent(QHideEvent* event) {
  if (tipLabel_) tipLabel_->hide();
  QAbstractButton::hideEvent(event);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Entry names are shown literally: markup in a name is neither interpreted nor left out when the
  // width is measured.
  setTextFormat(Qt::PlainText);
}

// The Preferred policy lets the layout shrink the label down to this hint; with QLabel's own width
// here the text could not be squeezed.
QSize ElidedLabel::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

// Worked out anew from the current width at each call. text() keeps the whole title, which the
// header uses for the tooltip.
QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(),
                        isEnabled(), shownText(), foregroundRole());
}

Header::Header(AppState& state, const WindowActions& actions, QWidget* parent)
    : QWidget(parent),
      state_(state),
      close_(new WindowButton(QStringLiteral("close"), kCloseFill, kCloseHover, this)),
      minimize_(new WindowButton(QStringLiteral("minimise"), kMinimiseFill, kMinimiseHover, this)),
      maximize_(new WindowButton(QStringLiteral("maximise"), kMaximiseFill, kMaximiseHover, this)),
      title_(new ElidedLabel(this)),
      tag_(new QLabel(this)),
      behind_(new QPushButton(this)) {
  setObjectName(QStringLiteral("header"));
  setFixedHeight(40);
  close_->setObjectName(QStringLiteral("closeButton"));
  minimize_->setObjectName(QStringLiteral("minimizeButton"));
  maximize_->setObjectName(QStringLiteral("maximizeButton"));
  title_->setObjectName(QStringLiteral("headerTitle"));
  tag_->setObjectName(QStringLiteral("headerTag"));
  tag_->setFixedHeight(20);
  behind_->setObjectName(QStringLiteral("hostsBehindMark"));
  behind_->setFlat(true);
  behind_->setCursor(Qt::PointingHandCursor);
  behind_->setFocusPolicy(Qt::StrongFocus);
  behind_->setFixedHeight(24);
  behind_->hide();

  auto* layout = new QHBoxLayout(this);
  // The buttons are 17 px wide to leave room for growing, so each disc sits 1 px inside its box.
  layout->setContentsMargins(19, 0, 20, 0);
  layout->setSpacing(0);
  layout->addWidget(close_);
  layout->addSpacing(6);
  layout->addWidget(minimize_);
  layout->addSpacing(6);
  layout->addWidget(maximize_);
  layout->addSpacing(13);
  // The title takes the width its text needs as far as there is room, and no more; what is left
  // goes to the stretch before the tools.
  layout->addWidget(title_, 0);
  layout->addSpacing(14);
  layout->addWidget(tag_);
  layout->addSpacing(14);
  layout->addStretch(1);
  layout->addWidget(behind_);
  layout->addSpacing(12);
  // The placed actions alone decide which tools exist and in what order. tools_ keeps them so that
  // setTheme() can recolour them.
  for (QAction* action : actions.placed(WindowActions::HeaderTool)) {
    auto* tool = new ToolIcon(this);
    tool->setObjectName(action->objectName() + QStringLiteral("Icon"));
    tool->setAction(action);
    tools_.append(tool);
    layout->addWidget(tool);
    layout->addSpacing(12);
  }

  connect(close_, &QAbstractButton::clicked, this, [this] { window()->close(); });
  connect(minimize_, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
  connect(maximize_, &QAbstractButton::clicked, this, &Header::toggleMaximized);
  // The title and tag depend on which entry is selected and on that entry's data, so a change of
  // either refreshes them.
  connect(&state_, &AppState::menuIdChanged, this, &Header::refresh);
  connect(&state_, &AppState::treeDataChanged, this, &Header::refresh);
  connect(&state_, &AppState::hostsBehindChanged, this, &Header::refreshBehind);
  connect(behind_, &QPushButton::clicked, &state_, &AppState::onRetryHostsWrite);
  // Also the first fill: until this runs the title, the tag and the buttons' accessible names are
  // empty.
  retranslate();
}

void Header::setTheme(const Palette& palette) {
  palette_ = palette;
  for (ToolIcon* tool : tools_) tool->setColor(palette.text);
  const QString warning = palette.warning.name();
  // The mark's fill is the background with a tenth of the warning colour mixed in, and a fifth
  // under the pointer. Colours are written into the text, so each new palette needs a new sheet.
  behind_->setStyleSheet(
      QStringLiteral("QPushButton#hostsBehindMark { color: %1; border: 1px solid %1;"
                     " border-radius: 4px; padding: 0 8px; background: %2; }"
                     "QPushButton#hostsBehindMark:hover { background: %3; }")
          .arg(warning, mixed(palette.background, palette.warning, 0.10).name(),
               mixed(palette.background, palette.warning, 0.20).name()));
  behind_->setIcon(QIcon(iconPixmap(QStringLiteral("warning"), palette.warning, 14, 2.0)));
  refresh();
}

// zt() gives the text for the language of the moment, so everything set from it is set again here
// after a language change.
void Header::retranslate() {
  const std::pair<WindowButton*, const char*> buttons[] = {
      {close_, "关闭"}, {minimize_, "最小化"}, {maximize_, "最大化"}};
  for (const auto& [button, text] : buttons) {
    button->setToolTip(zt(text));
    button->setAccessibleName(zt(text));
  }
  refresh();
  refreshBehind();
}

void Header::refreshBehind() {
  behind_->setText(zt("hosts文件未更新"));
  behind_->setToolTip(zt("输入密码的对话框被取消，hosts文件还不是条目所写的内容。点击重新写入。"));
  behind_->setVisible(state_.hostsBehind());
}

void Header::refresh() {
  const bool system = state_.menuId() == AppState::ROOT_ID;
  // The system hosts item keeps its Chinese name in both languages.
  title_->setText(system ? QStringLiteral("系统配置") : state_.getActiveMenuItem().name);
  // A title cut short shows in full under the pointer.
  title_->setToolTip(title_->text());
  // A remote entry's text is what its address gives: read-only too.
  const bool readOnly = system || isRemoteItem(state_.getActiveMenuItem());
  tag_->setText(readOnly ? zt("只读") : zt("可写"));
  // On the first call the property is unset and differs from both true and false, so the tag is
  // styled at least once. Later calls restyle it only when the value flips, as a changed property
  // does not make the style sheet match its rules again by itself.
  if (tag_->property("readOnly") != QVariant(readOnly)) {
    tag_->setProperty("readOnly", readOnly);
    // The style sheet picks the tag's colours by the property.
    tag_->style()->unpolish(tag_);
    tag_->style()->polish(tag_);
  }
}

void Header::toggleMaximized() {
  QWidget* top = window();
  // Tested before isMaximized(), which is true in this case as well: the window still carries the
  // maximised state, but its geometry was set by hand and has to be put back by hand.
  if (ownMaximized_) {
    // Maximised by the window itself, where no window manager did it: back to where it was.
    ownMaximized_ = false;
    top->setWindowState(top->windowState() & ~Qt::WindowMaximized);
    top->setGeometry(normalGeometry_);
    return;
  }
  if (top->isMaximized()) {
    top->showNormal();
    return;
  }
  // Taken before the request, while the geometry is still the normal one.
  normalGeometry_ = top->geometry();
  top->showMaximized();
  // Without a window manager nobody answers the request: the window then takes the screen's free
  // area itself, once the manager has had time to act.
  constexpr int kManagerMs = 400;
  QTimer::singleShot(kManagerMs, this, [this, top] {
    const QScreen* screen = top->screen();
    // Within the wait the window may have been restored, or an earlier timer may have done the
    // work already; then there is nothing to do.
    if (!screen || !top->isMaximized() || ownMaximized_) return;
    const QRect area = screen->availableGeometry();
    // A frame as large as the free area means the manager has answered. On a 1920 by 1080 screen
    // with a 40 px panel that is 1920 by 1040; a window still at 1000 by 700 is resized below.
    if (top->frameGeometry().size() == area.size()) return;
    ownMaximized_ = true;
    top->setGeometry(area);
  });
}

void Header::mousePressEvent(QMouseEvent* event) {
  // The move starts once the pointer is dragged: a press alone would hand the pointer to the
  // window manager, and a double click would never arrive.
  if (event->button() == Qt::LeftButton) {
    // Screen coordinates, because positions inside the header would shift as the window moves
    // under the pointer.
    pressedAt_ = event->globalPosition().toPoint();
    windowAt_ = window()->pos();
    pressed_ = true;
    moving_ = false;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void Header::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint at = event->globalPosition().toPoint();
  // The threshold counts only until the move begins. With a drag distance of 10, an offset of (6,
  // 3) is still a click and (6, 4) starts the move.
  if (!moving_ && (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  if (!moving_) {
    moving_ = true;
    // Where no window manager moves windows, the window follows the pointer itself.
    if (startSystemMove(this)) {
      // The window system has the pointer now and the release may never arrive here, so the press
      // is ended at once. moving_ is reset by the next press.
      pressed_ = false;
      return;
    }
  }
  // Reckoned from the start of the press, so rounding or skipped events add no drift: a window at
  // (100, 100), pressed at (300, 110) with the pointer now at (320, 115), goes to (120, 105).
  window()->move(windowAt_ + (at - pressedAt_));
  event->accept();
}

void Header::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    moving_ = false;
  }
  QWidget::mouseReleaseEvent(event);
}

void Header::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Ends the press, so that moving the pointer with the button still held does not drag the
    // window that has just changed size.
    pressed_ = false;
    toggleMaximized();
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void Header::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Just the dividing line along the bottom edge, at y = 39 for the fixed height of 40.
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette_.border);
}

void Header::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
