#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "ui/state/hosts_hints.h"

namespace zun::ui {

class AppState;
class CodeEditor;

// Marks the lines of the shown entry that have hints, in a narrow margin between the line numbers
// and the fold boxes, with the hints as the mark's tooltip. The marks are put in when new hints
// arrive or another text is shown; in between, the editor moves them with the lines they are on,
// so typing costs nothing here. The margin opens with the first mark of an entry and stays open
// while that entry is shown, so that the text does not jump sideways as the user types.
class EditorHints : public QObject {
  Q_OBJECT
 public:
  EditorHints(CodeEditor& editor, AppState& state, HostsHints& hints, QObject* parent = nullptr);

  void setColor(const QColor& warning);
  // The lines (0-based) that carry a mark now.
  QList<int> markedLines() const;
  // The tooltip of the mark on this line (0-based); empty when it has none.
  QString toolTipAt(int line) const;
  // Where the marks are drawn, in the editor's viewport pixels.
  int marginLeft() const;
  int marginWidth() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();

  CodeEditor& editor_;
  AppState& state_;
  HostsHints& hints_;
  int marker_ = -1;
  QColor color_;
  QList<Hint> shown_;        // the hints of the shown entry
  QHash<int, int> handles_;  // mark handle: the line (0-based) its hints were found on
};

}  // namespace zun::ui
