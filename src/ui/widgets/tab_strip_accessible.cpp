/*
 * Presents a TabStrip as a tab list. The titles are painted, not widgets, so child() creates an
 * interface for each on first request, registers it with QAccessible and keeps its id in tabs_. A
 * tab holds just the strip and an index and reads title, place and selection at each query, so new
 * titles need no new objects. Its press action emits the strip's tabClicked().
 */
#include "ui/widgets/tab_strip_accessible.h"

#include <QPointer>

#include "ui/widgets/tab_strip.h"

namespace zun::ui {
namespace {

// One title of the strip; it lives as long as the strip's interface.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabAccessible(TabStrip* strip, int index) : strip_(strip), index_(index) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The action interface is the second base and may lie at another address than the object, so
    // the cast must come before the pointer turns into void*.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  // The QPointer turns null when the strip is destroyed, and a shorter title list leaves the
  // higher indexes invalid until it grows again.
  bool isValid() const override { return strip_ && index_ < strip_->titles().size(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
  QAccessibleInterface* parent() const override {
    return strip_ ? QAccessible::queryAccessibleInterface(strip_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? strip_->titles().at(index_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = strip_->tabRect(index_);
    // tabRect() is in the strip's coordinates and accessibility wants the screen's; moving the
    // corner is enough, as the size stays the same.
    return QRect(strip_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.selected = strip_->current() == index_;
    state.invisible = !strip_->isVisible();
    state.disabled = !strip_->isEnabled();
    return state;
  }

  QStringList actionNames() const override {
    return isValid() && strip_->isEnabled() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& actionName) override {
    if (actionName == pressAction() && isValid() && strip_->isEnabled()) {
      emit strip_->tabClicked(index_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<TabStrip> strip_;
  int index_;
};

}  // namespace

TabStripAccessible::TabStripAccessible(TabStrip* strip)
    : QAccessibleWidget(strip, QAccessible::PageTabList) {}

TabStripAccessible::~TabStripAccessible() {
  // The tabs have no QObject whose destruction would release them, so they are deleted here by id.
  for (QAccessible::Id id : std::as_const(tabs_)) QAccessible::deleteAccessibleInterface(id);
}

TabStrip* TabStripAccessible::strip() const {
  return static_cast<TabStrip*>(widget());
}

int TabStripAccessible::childCount() const {
  return int(strip()->titles().size());
}

QAccessibleInterface* TabStripAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Asking again returns the same object, which indexOfChild() relies on when it compares
  // pointers.
  if (const auto found = tabs_.constFind(index); found != tabs_.cend()) {
    return QAccessible::accessibleInterface(*found);
  }
  QAccessibleInterface* tab = new TabAccessible(strip(), index);
  tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
  return tab;
}

int TabStripAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
    if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
  }
  // Reached for a null child, a foreign interface, or any tab not obtained through child().
  return -1;
}

QAccessibleInterface* TabStripAccessible::childAt(int x, int y) const {
  const QPoint local = strip()->mapFromGlobal(QPoint(x, y));
  for (int i = 0; i < childCount(); ++i) {
    if (strip()->tabRect(i).contains(local)) return child(i);
  }
  return nullptr;
}

QAccessibleInterface* TabStripAccessible::focusChild() const {
  // Keyboard focus rests on the strip as a whole, so the current tab stands in as the focused
  // child.
  return strip()->hasFocus() ? child(strip()->current()) : nullptr;
}

}  // namespace zun::ui
