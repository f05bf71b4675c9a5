#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace zun::ui {

// Moves the keys between the parts of the window: Ctrl+Tab and F6 to the next part, Ctrl+Shift+Tab
// and Shift+F6 to the one before, round the ends. These keys leave even the editor, where Tab
// indents. A part is a region of the window (the header's buttons, the entry list, a bar, the
// editor); the keys land on its first control that takes them, or on the control given for it.
class PartNavigator : public QObject {
  Q_OBJECT
 public:
  struct Part {
    QWidget* region;
    // Where the keys land in the region; empty for its first control in Tab order.
    std::function<QWidget*()> target;
  };

  // `blocked` answers whether an overlay holds the window's keys now.
  PartNavigator(QWidget* window, std::function<bool()> blocked);
  void addPart(Part part);
  // Moves the keys one part on (or back), as the keys do.
  void move(bool forward);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The part's control the keys would land on, or null while it shows none.
  QWidget* landing(const Part& part) const;
  int partOf(const QWidget* widget) const;

  QWidget* window_;
  std::function<bool()> blocked_;
  QList<Part> parts_;
};

}  // namespace zun::ui
