#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace zun::ui {

// Keeps the keyboard inside an open overlay: Tab and Shift+Tab cycle through its controls, no key
// reaches a widget behind it, focus that lands behind it comes back, Escape (and Enter, where the
// overlay confirms with it) act on the overlay, and focus returns where it was when it closes.
// Overlays opened over one another stack: only the topmost holds the keyboard.
class FocusTrap : public QObject {
  Q_OBJECT
 public:
  // Watches `overlay` open and close. `escape` runs for Escape while no drop-down list of it is
  // open; `enter`, when given, for Enter and Return that no control inside took.
  FocusTrap(QWidget* overlay, std::function<void()> escape, std::function<void()> enter = {});
  ~FocusTrap() override;

  // The controls Tab visits inside the overlay, in the order the overlay shows them: row by row
  // from the top, each row from the left.
  QList<QWidget*> chain() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void opened();
  void closed();
  bool inside(const QObject* object) const;
  bool behind(const QObject* object) const;
  void moveFocus(bool forward);
  void focusFirst();

  QWidget* overlay_;
  std::function<void()> escape_;
  std::function<void()> enter_;
  QPointer<QWidget> before_;
  bool active_ = false;
};

}  // namespace zun::ui
