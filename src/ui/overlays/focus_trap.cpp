#include "ui/overlays/focus_trap.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScrollArea>
#include <algorithm>

namespace zun::ui {
namespace {

// The traps of the overlays open now, the last one on top.
QList<FocusTrap*>& openTraps() {
  static QList<FocusTrap*> traps;
  return traps;
}

bool isKeyEvent(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

struct Place {
  QWidget* widget;
  QRect box;
};

// The places' indices row by row from the top, each row from the left.
std::vector<std::size_t> inReadingOrder(const std::vector<Place>& places) {
  std::vector<std::size_t> order(places.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    return places[a].box.center().y() < places[b].box.center().y();
  });
  constexpr int kSameRow = 10;
  for (std::size_t first = 0; first < order.size();) {
    std::size_t end = first + 1;
    while (end < order.size() &&
           places[order[end]].box.center().y() - places[order[first]].box.center().y() < kSameRow) {
      ++end;
    }
    std::stable_sort(
        order.begin() + qsizetype(first), order.begin() + qsizetype(end),
        [&](std::size_t a, std::size_t b) { return places[a].box.left() < places[b].box.left(); });
    first = end;
  }
  return order;
}

}  // namespace

FocusTrap::FocusTrap(QWidget* overlay, std::function<void()> escape, std::function<void()> enter)
    : QObject(overlay), overlay_(overlay), escape_(std::move(escape)), enter_(std::move(enter)) {
  overlay_->installEventFilter(this);
  if (overlay_->isVisible()) opened();
}

FocusTrap::~FocusTrap() {
  openTraps().removeAll(this);
}

QList<QWidget*> FocusTrap::chain() const {
  // The order comes from where the controls are: laid out first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QList<QWidget*> controls;
  for (QWidget* w = overlay_->nextInFocusChain(); w && w != overlay_; w = w->nextInFocusChain()) {
    if (!overlay_->isAncestorOf(w) || w->focusProxy()) continue;
    if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (!controls.contains(w)) controls.append(w);
  }
  // As the overlay shows them: row by row from the top, each row from the left, so that a form's
  // fields come top to bottom and its buttons last, whatever order they were made in. A scrolled
  // page counts as one place where it stands, its controls in their order on the page, so that
  // controls scrolled out of sight still come before what is below the page.
  struct Group {
    QRect box;
    std::vector<Place> members;
  };
  std::vector<Group> groups;
  for (QWidget* w : controls) {
    const QAbstractScrollArea* area = nullptr;
    for (QWidget* up = w->parentWidget(); up && up != overlay_; up = up->parentWidget()) {
      if (auto* scroll = qobject_cast<const QAbstractScrollArea*>(up)) area = scroll;
    }
    if (!area || area == w) {
      groups.push_back({QRect(w->mapTo(overlay_, QPoint(0, 0)), w->size()), {}});
      groups.back().members.push_back({w, groups.back().box});
      continue;
    }
    const QRect areaBox(area->mapTo(overlay_, QPoint(0, 0)), area->size());
    auto found = std::ranges::find(groups, areaBox, &Group::box);
    if (found == groups.end()) {
      groups.push_back({areaBox, {}});
      found = groups.end() - 1;
    }
    found->members.push_back({w, QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size())});
  }
  std::vector<Place> outer;
  for (const Group& group : groups) outer.push_back({nullptr, group.box});
  const std::vector<std::size_t> order = inReadingOrder(outer);
  controls.clear();
  for (const std::size_t at : order) {
    for (const std::size_t inner : inReadingOrder(groups[at].members)) {
      controls.append(groups[at].members[inner].widget);
    }
  }
  return controls;
}

bool FocusTrap::inside(const QObject* object) const {
  const auto* widget = qobject_cast<const QWidget*>(object);
  return widget && (widget == overlay_ || overlay_->isAncestorOf(widget));
}

bool FocusTrap::behind(const QObject* object) const {
  const auto* widget = qobject_cast<const QWidget*>(object);
  return widget && !inside(widget) && widget->window() == overlay_->window();
}

void FocusTrap::opened() {
  if (active_) return;
  active_ = true;
  QWidget* focus = QApplication::focusWidget();
  if (!inside(focus)) before_ = focus;
  openTraps().append(this);
  qApp->installEventFilter(this);
  if (!inside(QApplication::focusWidget())) focusFirst();
}

void FocusTrap::closed() {
  if (!active_) return;
  active_ = false;
  openTraps().removeAll(this);
  qApp->removeEventFilter(this);
  QWidget* focus = QApplication::focusWidget();
  // Back where the user was, unless they have already gone somewhere else.
  if (before_ && before_->isVisible() && before_->isEnabled() &&
      (!focus || inside(focus) || focus == overlay_->window() || !focus->isVisible())) {
    before_->setFocus(Qt::OtherFocusReason);
  }
  before_.clear();
}

void FocusTrap::focusFirst() {
  const QList<QWidget*> controls = chain();
  if (controls.isEmpty()) {
    overlay_->setFocus(Qt::OtherFocusReason);
  } else {
    controls.first()->setFocus(Qt::TabFocusReason);
  }
}

void FocusTrap::moveFocus(bool forward) {
  const QList<QWidget*> controls = chain();
  if (controls.isEmpty()) {
    overlay_->setFocus(Qt::OtherFocusReason);
    return;
  }
  const qsizetype n = controls.size();
  const qsizetype at = controls.indexOf(QApplication::focusWidget());
  qsizetype next = 0;
  if (at < 0) {
    next = forward ? 0 : n - 1;
  } else {
    next = forward ? (at + 1) % n : (at - 1 + n) % n;
  }
  QWidget* to = controls[next];
  to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // A field below the fold of a scrolling page comes into view.
  for (QWidget* w = to->parentWidget(); w && w != overlay_; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(to);
  }
}

bool FocusTrap::eventFilter(QObject* watched, QEvent* event) {
  if (watched == overlay_) {
    if (event->type() == QEvent::Show) opened();
    if (event->type() == QEvent::Hide) closed();
  }
  if (!active_ || openTraps().isEmpty() || openTraps().last() != this) return false;
  const QEvent::Type type = event->type();

  if (type == QEvent::FocusIn && behind(watched)) {
    // Focus went behind the overlay (a shortcut, the window coming back): bring it back.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (active_) focusFirst();
        },
        Qt::QueuedConnection);
    return false;
  }
  if (!isKeyEvent(type)) return false;
  if (QWidget* popup = QApplication::activePopupWidget()) {
    // An open drop-down list takes the keys; Escape closes it alone, never the overlay under it.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (inside(watched) || popup == watched)) {
      popup->close();
      return true;
    }
    return false;
  }
  if (behind(watched)) {
    // Nothing behind an open overlay takes a key, not even as a shortcut: not what its controls
    // left to their parents, and not a widget that still had the focus.
    const bool propagated = static_cast<QWidget*>(watched)->isAncestorOf(overlay_);
    if (type == QEvent::KeyPress && !propagated) focusFirst();
    event->accept();
    return true;
  }
  if (!inside(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::ShortcutOverride) {
    // The keys the overlay acts on come to it as keys, never as the window's shortcuts.
    switch (key->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Escape:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        event->accept();
        return true;
      default:
        return false;
    }
  }
  if (type != QEvent::KeyPress) return false;

  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  switch (key->key()) {
    case Qt::Key_Tab:
      if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
      moveFocus(!(mods & Qt::ShiftModifier));
      return true;
    case Qt::Key_Backtab:
      if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
      moveFocus(false);
      return true;
    case Qt::Key_Escape:
      if (escape_) escape_();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A control that takes Enter itself (a field confirming its form) has it first; what it
      // leaves reaches the overlay.
      if (enter_ && watched == overlay_) {
        enter_();
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace zun::ui
