#pragma once

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/look/theme.h"
#include "ui/widgets/switch.h"

namespace zun::ui {

class AppState;
class EntryFilter;
struct EntryItem;

// A small mark drawn on a row between its title and its switch (a warning, a failed refresh),
// with its own tooltip.
struct RowMark {
  QString glyph;  // see icons.h
  QColor color;
  QString toolTip;
  bool operator==(const RowMark&) const = default;
};

// One row of the entry list: icon, title cut with an ellipsis, and for entries a switch.
class SidebarRow : public QWidget {
  Q_OBJECT
 public:
  SidebarRow(const QString& id, const QString& glyph, const QString& title, Switch* toggle,
             QWidget* parent);
  const QString& id() const { return id_; }
  const QString& title() const { return title_; }
  Switch* toggle() const { return toggle_; }
  void setActive(bool active);
  bool isActive() const { return active_; }
  // Whether the row is drawn tinted because the pointer is over it.
  bool hoverTinted() const;
  // The selected row of the list that has the keys wears the focus ring.
  void setFocusShown(bool shown);
  void setTheme(const Palette& palette);
  // The title as drawn, cut to the width it has.
  QString shownTitle() const;
  // A second, smaller line under the title (the entry's group, what a filter found); empty for
  // none.
  void setNote(const QString& note);
  const QString& note() const { return note_; }
  void setMarks(const QList<RowMark>& marks);
  const QList<RowMark>& marks() const { return marks_; }
  // Where a mark is drawn, in row pixels.
  QRect markRect(int index) const;

 signals:
  void clicked();
  void contextRequested(const QPoint& globalPos);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect titleRect() const;
  QRect noteRect() const;
  // The right edge of the room for the title, the note and the marks.
  int contentRight() const;

  QString id_;
  QString glyph_;
  QString title_;
  QString note_;
  QList<RowMark> marks_;
  Switch* toggle_;
  Palette palette_;
  bool active_ = false;
  bool hovered_ = false;
  bool focusShown_ = false;
};

// The box that holds the rows, a list to assistive technology.
class RowList : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
};

// The entry list: the system hosts row first, then one row per entry, scrolling with a thin
// scrollbar laid over the rows. One stop for Tab: with the keys, Up and Down (Home, End) move the
// selection, Space switches the selected entry as a click on its switch does, and the Menu key or
// Shift+F10 opens its context menu.
class Sidebar : public QWidget {
  Q_OBJECT
 public:
  Sidebar(AppState& state, QWidget* parent);
  void setTheme(const Palette& palette);

  SidebarRow* systemRow() const { return systemRow_; }
  QList<SidebarRow*> entryRows() const { return entryRows_; }
  SidebarRow* rowFor(const QString& id) const;
  // Sets every row's note and marks again from the state, without building the rows anew.
  void redecorate();
  // The filter above the rows (hidden until opened).
  EntryFilter* filter() const { return filter_; }
  // The rows shown now, the system hosts row first.
  QList<SidebarRow*> shownRows() const;
  // Selects the row `step` rows below the selected one among those shown (above for a negative
  // step), stopping at the ends.
  void moveSelection(int step);
  // The part of the list that takes the keys.
  QWidget* keyTarget() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool listKey(QKeyEvent* key);
  void showFocus();
  void rebuild();
  // The names assistive technology reads for the list and the switches.
  void retranslate();
  // The note and marks a row shows for its entry.
  void decorate(SidebarRow* row, const EntryItem& item);
  void highlight();
  // Shows these entries' switches set to `on`.
  void followSwitches(const QStringList& ids, bool on);
  void placeScrollBar();
  // Shows the rows the filter lets through, with their notes.
  void applyFilter();

  AppState& state_;
  Palette palette_;
  QScrollArea* scroll_;
  QWidget* rows_;
  QScrollBar* overlayBar_;
  SidebarRow* systemRow_ = nullptr;
  QList<SidebarRow*> entryRows_;
  EntryFilter* filter_;
};

}  // namespace zun::ui
