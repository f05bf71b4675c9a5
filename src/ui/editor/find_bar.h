#pragma once

#include <QByteArray>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "ui/look/theme.h"

namespace zun::ui {

class CodeEditor;

// The first position in [from, to) where `lowered` (ASCII, lower case) occurs in `text`, ASCII
// letters compared without case; searched backwards for the last one when `to` < `from`. -1 when
// there is none.
long findFolded(const char* text, long from, long to, const QByteArray& lowered);

// The editor's find bar: a small box over the editor's top right corner with a field, previous
// and next, and a "no match" state. Typing finds from where the selection starts; Enter (or F3)
// finds the next match, Shift+Enter (Shift+F3) the previous, both wrapping around the text;
// Escape closes it and gives the keys back to the editor. Searches ignore case and read the
// editor's buffer in place.
class FindBar : public QFrame {
  Q_OBJECT
 public:
  explicit FindBar(CodeEditor* editor);

  QLineEdit* field() const { return field_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QToolButton* closeButton() const { return close_; }
  QLabel* statusLabel() const { return status_; }
  // Whether the text was not found at the last search.
  bool noMatch() const { return noMatch_; }

  // Shows the bar with the selected text (when on one line) and gives it the keys.
  void open();
  // Hides the bar and gives the keys back to the editor.
  void close();
  // Selects the next or previous match, wrapping around; false when there is none.
  bool findNext();
  bool findPrevious();

  void setTheme(const Palette& palette);
  void retranslate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class From { SelectionStart, SelectionEnd, Backward };
  bool find(From from);
  void setNoMatch(bool noMatch);
  void place();

  CodeEditor* editor_;
  QLineEdit* field_;
  QLabel* status_;
  QToolButton* previous_;
  QToolButton* next_;
  QToolButton* close_;
  Palette palette_;
  bool noMatch_ = false;
};

}  // namespace zun::ui
