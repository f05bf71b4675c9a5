/*
 * Watches key presses across the whole application and turns a few of them into focus jumps
 * between regions of one window. The event filter picks out the presses meant for that window,
 * stepOf gives the direction, and move tries the parts in the order they were added until landing
 * finds a control. Regions are held as plain pointers, so each must stay alive while keys are
 * handled.
 */
#include "ui/window/part_navigator.h"

#include <QApplication>
#include <QKeyEvent>

namespace zun::ui {
namespace {

// +1 for the keys that go to the next part, -1 for those that go back, 0 for any other.
int stepOf(const QKeyEvent* key) {
  // Other flags, such as the keypad's, are dropped so that the exact comparisons below still
  // match.
  const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                         Qt::AltModifier | Qt::MetaModifier);
  switch (key->key()) {
    case Qt::Key_Tab:
      if (mods == Qt::ControlModifier) return 1;
      if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) return -1;
      return 0;
    case Qt::Key_Backtab:
      return mods == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
    case Qt::Key_F6:
      if (mods == Qt::NoModifier) return 1;
      if (mods == Qt::ShiftModifier) return -1;
      return 0;
    default:
      return 0;
  }
}

bool takesKeys(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

}  // namespace

PartNavigator::PartNavigator(QWidget* window, std::function<bool()> blocked)
    : QObject(window), window_(window), blocked_(std::move(blocked)) {
  qApp->installEventFilter(this);
}

void PartNavigator::addPart(Part part) {
  parts_.append(std::move(part));
}

QWidget* PartNavigator::landing(const Part& part) const {
  if (!part.region->isVisible()) return nullptr;
  if (part.target) {
    QWidget* target = part.target();
    return target && takesKeys(target) ? target : nullptr;
  }
  if (takesKeys(part.region)) return part.region;
  for (QWidget* w = part.region->nextInFocusChain(); w && w != part.region;
       w = w->nextInFocusChain()) {
    if (w->window() != window_) break;
    if (part.region->isAncestorOf(w) && takesKeys(w)) return w;
  }
  return nullptr;
}

// The first match wins, so a region nested inside another is found only when it was added earlier.
int PartNavigator::partOf(const QWidget* widget) const {
  for (int i = 0; i < parts_.size(); ++i) {
    const QWidget* region = parts_[i].region;
    if (widget && (widget == region || region->isAncestorOf(widget))) return i;
  }
  return -1;
}

void PartNavigator::move(bool forward) {
  const int n = int(parts_.size());
  if (n == 0) return;
  const int at = partOf(QApplication::focusWidget());
  // With the focus in no part, the first step must reach an end: of 4 parts, forward goes from 3
  // to 0, back from 0 to 3.
  int i = at < 0 ? (forward ? n - 1 : 0) : at;
  for (int tries = 0; tries < n; ++tries) {
    i = forward ? (i + 1) % n : (i - 1 + n) % n;
    if (i == at) break;
    if (QWidget* target = landing(parts_[i])) {
      target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

bool PartNavigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Once, to the widget with the keys (or to the window while no widget has them).
  QWidget* focus = QApplication::focusWidget();
  // An ignored press travels on to parent widgets and passes this filter again, so acting on those
  // too would move twice.
  if (!widget || widget->window() != window_ || (widget != focus && (focus || widget != window_))) {
    return false;
  }
  const int step = stepOf(static_cast<QKeyEvent*>(event));
  if (step == 0 || blocked_()) return false;
  move(step > 0);
  // The press is consumed even when move found nowhere to land.
  return true;
}

}  // namespace zun::ui
