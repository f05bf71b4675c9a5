#include "ui/widgets/toast.h"

#include <QAccessible>
#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/look/icons.h"
#include "ui/look/theme.h"

namespace zun::ui {
namespace {

constexpr int kTopMargin = 16;   // first toast's distance from the window's top edge
constexpr int kGap = 12;         // between stacked toasts
constexpr int kSideMargin = 40;  // a toast never comes closer than this to the window's sides
constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kIconSize = 16;
constexpr int kIconGap = 8;
constexpr int kFontPx = 14;
constexpr qreal kRadius = 4;
constexpr int kLifetimeMs = 3000;
constexpr int kWarningLifetimeMs = 8000;
constexpr int kFadeInMs = 150;
constexpr int kFadeOutMs = 200;
constexpr int kMoveMs = 200;
constexpr int kDrift = 10;  // toasts slide this far while fading in or out

QColor mix(const QColor& base, const QColor& over, qreal amount) {
  const auto channel = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
  return QColor(channel(base.red(), over.red()), channel(base.green(), over.green()),
                channel(base.blue(), over.blue()));
}

}  // namespace

struct ToastHost::Toast {
  Kind kind = Kind::Success;
  QString text;
  bool leaving = false;
  qreal opacity = 0;
  qreal y = 0;  // current top, animated towards the stacking position
  QSize size;   // of the whole box
  QTextLayout layout;
  QVariantAnimation* fade = nullptr;
  QVariantAnimation* slide = nullptr;
  QTimer* expiry = nullptr;
};

ToastHost::ToastHost(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  const Palette fallback = Palette::light(QColor(0x40, 0x9e, 0xff));
  background_ = fallback.background;
  success_ = fallback.success;
  danger_ = fallback.danger;
  warning_ = fallback.warning;
  if (parent) {
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    // A dialog or bar shown or hidden in the window may move the toasts' place.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child != this) child->installEventFilter(this);
    }
  }
  hide();  // nothing to show yet; a hidden overlay costs nothing to paint
}

ToastHost::~ToastHost() {
  // The animations are children and outlive toasts_; make sure none reaches a freed toast.
  for (const auto& toast : toasts_) {
    toast->fade->disconnect();
    toast->slide->disconnect();
    toast->expiry->disconnect();
  }
}

void ToastHost::setTheme(const Palette& palette) {
  background_ = palette.background;
  success_ = palette.success;
  danger_ = palette.danger;
  warning_ = palette.warning;
  update();
}

void ToastHost::showToast(Kind kind, const QString& text) {
  // The same message again (a failure repeated at every keystroke, say) renews the one on show
  // instead of stacking another copy under it.
  for (const auto& shown : toasts_) {
    if (shown->leaving || shown->kind != kind || shown->text != text) continue;
    shown->expiry->start(kind == Kind::Warning ? kWarningLifetimeMs : kLifetimeMs);
    emit changed();
    return;
  }
  auto owned = std::make_unique<Toast>();
  Toast* toast = owned.get();
  toast->kind = kind;
  toast->text = text;
  layOut(*toast);

  toast->fade = new QVariantAnimation(this);
  connect(toast->fade, &QVariantAnimation::valueChanged, toast->fade,
          [this, toast](const QVariant& value) {
            toast->opacity = value.toReal();
            repaintToasts();
          });
  connect(toast->fade, &QVariantAnimation::finished, toast->fade, [this, toast] {
    if (toast->leaving) remove(toast);
  });

  toast->slide = new QVariantAnimation(this);
  toast->slide->setEasingCurve(QEasingCurve::OutCubic);
  connect(toast->slide, &QVariantAnimation::valueChanged, toast->slide,
          [this, toast](const QVariant& value) {
            toast->y = value.toReal();
            repaintToasts();
          });

  toast->expiry = new QTimer(this);
  toast->expiry->setSingleShot(true);
  connect(toast->expiry, &QTimer::timeout, toast->expiry, [this, toast] { dismiss(toast); });

  toasts_.push_back(std::move(owned));
  restack(true);

  // Enter from slightly above its place while fading in.
  toast->slide->stop();
  const qreal target = toast->y;
  toast->y = target - kDrift;
  toast->slide->setDuration(kFadeInMs);
  toast->slide->setStartValue(toast->y);
  toast->slide->setEndValue(target);
  toast->slide->start();
  toast->fade->setDuration(kFadeInMs);
  toast->fade->setStartValue(0.0);
  toast->fade->setEndValue(1.0);
  toast->fade->start();
  toast->expiry->start(kind == Kind::Warning ? kWarningLifetimeMs : kLifetimeMs);

  if (parentWidget()) setGeometry(parentWidget()->rect());
  // Read out by assistive technology: the newest message is the host's name, and it is raised
  // as an alert.
  setAccessibleName(text);
  show();
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  raise();
  repaintToasts();
  emit changed();
}

QStringList ToastHost::texts() const {
  QStringList result;
  for (const auto& toast : toasts_) {
    if (!toast->leaving) result << toast->text;
  }
  return result;
}

QList<QRect> ToastHost::boxes() const {
  QList<QRect> result;
  for (const auto& toast : toasts_) {
    if (!toast->leaving) result << boxRect(*toast);
  }
  return result;
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
    } else if (event->type() == QEvent::ChildAdded) {
      auto* child = static_cast<QChildEvent*>(event)->child();
      if (child != this && child->isWidgetType()) child->installEventFilter(this);
      // A widget added to the window later would otherwise cover the messages on show.
      if (isVisible()) raise();
    }
  } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && place_ &&
             !toasts_.empty()) {
    // Shown toasts move to where the place is now, once the window has laid itself out.
    QTimer::singleShot(0, this, [this] {
      if (place_() != placed_) restack(true);
    });
  }
  return QWidget::eventFilter(watched, event);
}

void ToastHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (auto& toast : toasts_) layOut(*toast);
  restack(false);
  update();
}

void ToastHost::layOut(Toast& toast) const {
  QString text = toast.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);

  QFont font = this->font();
  font.setPixelSize(kFontPx);
  QTextOption option;
  // Command errors can hold long paths with no spaces; break those anywhere rather than overflow.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  toast.layout.setFont(font);
  toast.layout.setTextOption(option);
  toast.layout.setText(text);

  const int maxBox = std::max(width() - 2 * kSideMargin, 2 * kPadX + kIconSize + kIconGap + 40);
  const qreal lineWidth = maxBox - 2 * kPadX - kIconSize - kIconGap;
  qreal height = 0;
  qreal widest = 0;
  toast.layout.beginLayout();
  for (QTextLine line = toast.layout.createLine(); line.isValid();
       line = toast.layout.createLine()) {
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, height));
    height += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  toast.layout.endLayout();

  const int textWidth = static_cast<int>(std::ceil(std::min(widest, lineWidth)));
  const int textHeight = static_cast<int>(std::ceil(height));
  toast.size = QSize(2 * kPadX + kIconSize + kIconGap + textWidth,
                     2 * kPadY + std::max(textHeight, kIconSize));
}

void ToastHost::setPlace(std::function<QPoint()> place) {
  place_ = std::move(place);
}

void ToastHost::restack(bool animate) {
  placed_ = place_ ? place_() : QPoint(width() / 2, kTopMargin);
  int top = placed_.y();
  for (auto& toast : toasts_) {
    if (toast->leaving) continue;
    const qreal target = top;
    top += toast->size.height() + kGap;
    if (!animate) {
      toast->slide->stop();
      toast->y = target;
      continue;
    }
    if (toast->slide->state() == QAbstractAnimation::Running &&
        toast->slide->endValue().toReal() == target) {
      continue;
    }
    if (toast->y == target && toast->slide->state() != QAbstractAnimation::Running) continue;
    if (toast->opacity == 0 && toast->fade->state() != QAbstractAnimation::Running) {
      toast->y = target;  // not on screen yet: nothing to animate from
      continue;
    }
    toast->slide->stop();
    toast->slide->setDuration(kMoveMs);
    toast->slide->setStartValue(toast->y);
    toast->slide->setEndValue(target);
    toast->slide->start();
  }
}

void ToastHost::dismiss(Toast* toast) {
  if (toast->leaving) return;
  toast->leaving = true;
  toast->expiry->stop();

  toast->fade->stop();
  toast->fade->setDuration(kFadeOutMs);
  toast->fade->setStartValue(toast->opacity);
  toast->fade->setEndValue(0.0);
  toast->fade->start();

  toast->slide->stop();
  toast->slide->setDuration(kFadeOutMs);
  toast->slide->setStartValue(toast->y);
  toast->slide->setEndValue(toast->y - kDrift);
  toast->slide->start();

  restack(true);
  emit changed();
}

void ToastHost::remove(Toast* toast) {
  // Called from the fade's own signal: detach everything now, free the objects later.
  for (QObject* object : {static_cast<QObject*>(toast->fade), static_cast<QObject*>(toast->slide),
                          static_cast<QObject*>(toast->expiry)}) {
    object->disconnect();
    object->deleteLater();
  }
  toast->fade->stop();
  toast->slide->stop();
  toast->expiry->stop();
  std::erase_if(toasts_, [toast](const auto& owned) { return owned.get() == toast; });
  repaintToasts();
  if (toasts_.empty()) {
    hide();
    paintedRect_ = QRect();
  }
}

QRect ToastHost::boxRect(const Toast& toast) const {
  // Centred on its place, kept inside the window.
  const int x = std::clamp(placed_.x() - toast.size.width() / 2, 0,
                           std::max(0, width() - toast.size.width()));
  return QRect(QPoint(x, qRound(toast.y)), toast.size);
}

void ToastHost::repaintToasts() {
  QRect covered;
  for (const auto& toast : toasts_) covered |= boxRect(*toast).adjusted(-2, -2, 2, 2);
  update(covered | paintedRect_);
  paintedRect_ = covered;
}

void ToastHost::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal ratio = devicePixelRatioF();

  // Leaving toasts first, so the ones moving up into their place are drawn over them.
  for (bool leavingPass : {true, false}) {
    for (const auto& toast : toasts_) {
      if (toast->leaving != leavingPass || toast->opacity <= 0) continue;
      const QColor tone = toast->kind == Kind::Success   ? success_
                          : toast->kind == Kind::Warning ? warning_
                                                         : danger_;
      const QRect box = boxRect(*toast);

      painter.setOpacity(toast->opacity);
      painter.setPen(QPen(mix(background_, tone, 0.25), 1));
      painter.setBrush(mix(background_, tone, 0.10));
      painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

      const qreal textHeight = toast->layout.boundingRect().height();
      const qreal textTop = box.top() + kPadY + std::max<qreal>(0, (kIconSize - textHeight) / 2);
      const qreal firstLine = toast->layout.lineCount() > 0 ? toast->layout.lineAt(0).height()
                                                            : static_cast<qreal>(kIconSize);
      const QString icon = toast->kind == Kind::Success   ? QStringLiteral("success")
                           : toast->kind == Kind::Warning ? QStringLiteral("warning")
                                                          : QStringLiteral("error");
      const QPointF iconAt(box.left() + kPadX,
                           std::round(textTop + std::max<qreal>(0, (firstLine - kIconSize) / 2)));
      painter.drawPixmap(iconAt, iconPixmap(icon, tone, kIconSize, ratio));

      painter.setPen(tone);
      toast->layout.draw(&painter, QPointF(box.left() + kPadX + kIconSize + kIconGap, textTop));
    }
  }
}

}  // namespace zun::ui
