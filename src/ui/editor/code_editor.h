#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zun::ui {

class HostsLexer;
class TextMirror;

// The hosts text editor. Reports only the user's own edits, each as one change: text set by the
// interface is not an edit, so a stored text that comes back cannot loop. Listen to edited() and
// take the text with utf8Reader() to read it on another thread, or listen to textEdited for the
// whole text as a QString. On a long list the second converts megabytes on every keystroke; the
// first costs the size of the change. QsciScintilla's textChanged and linesChanged stay silent.
class CodeEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit CodeEditor(QWidget* parent = nullptr);
  ~CodeEditor() override;

  using QsciScintilla::text;
  QString text() const;
  // The text as the UTF-8 bytes the editor holds, copied out without rearranging its buffer.
  std::string utf8() const;
  // The text as it stands now, as UTF-8, for reading later on any thread.
  std::function<std::string()> utf8Reader();
  // Replaces the whole text, when it differs, without reporting an edit; the undo history starts
  // afresh with it. A long text goes in over several events (textLoaded() when all is in); until
  // then the editor takes no edits, and text() and utf8() give the whole new text.
  void setText(const QString& text) override;
  bool isLoading() const { return loading_; }
  // Read-only as chosen; while a text comes in, the choice waits for it.
  void setReadOnly(bool readOnly) override;
  bool isReadOnly() const;
  // Selects the "custom-dark" or "custom-light" colours; text, cursor and scrolling stay.
  void setDarkTheme(bool dark);
  bool isDarkTheme() const { return dark_; }
  HostsLexer* hostsLexer() const { return lexer_; }
  // The host name at a position of the text, else the first name its line maps; empty if none.
  QString nameAtPosition(long position) const;
  // The bytes of a line (0-based), without its line end.
  QByteArray lineBytes(int line) const;

  // Chooses between QScintilla's accessible and a plain one, by whether an assistive tool listens.
  void followAccessibility();

  // The wrap mode as set. Scintilla wraps only while some line could reach the right edge: to
  // wrap, it lays out every line of the text, which on a list of half a million short lines
  // keeps the window busy for a minute in slices of tens of milliseconds and changes nothing
  // on screen.
  void setWrapMode(WrapMode mode) override;
  WrapMode wrapMode() const { return wrap_; }

  // The clipboard keys act through these, on the system clipboard.
  void copy() override;
  void cut() override;
  void paste() override;
  // Ctrl+Z takes back one step of typing: a run of keys that a new line, a pause of about a
  // second or a move of the caret ends. The text as loaded is never a step.
  void undo() override;
  void redo() override;
  // How long a pause in typing ends a step; a second unless a test asks for less.
  void setStepPause(int milliseconds) { stepPauseMs_ = milliseconds; }
  // Forgets every step so far, as when another entry is shown with the same text.
  void startHistory();

 signals:
  // The user changed the text.
  void edited();
  // The text of the last setText is in whole.
  void textLoaded();
  // The same with the whole new text; only built while something listens.
  void textEdited(const QString& text);
  // The user asked to check the host name under the pointer (the context menu on a name).
  void nameCheckRequested(const QString& name);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Runs one user action; its changes, however many steps they take, are reported once.
  template <typename Action>
  void userAction(Action&& action);
  // Typing at `key` (0 for text from an input method): ends the step before it when the last one
  // is done, runs it, and ends the step after a new line.
  template <typename Action>
  void typingAction(int key, Action&& action);
  void endUndoStep();
  void chooseModificationEvents();
  void onModification(int position, int type, int length);
  // Follows up the last change once it has taken place: an insertion's bytes go to the mirror,
  // and the lines it touched are measured.
  void settleChange();
  // An upper bound of the width of a line of text, in pixels.
  qreal lineWidthBound(const char* bytes, long length) const;
  // The same with the cell width and font given, for a worker.
  static qreal lineWidthBound(const char* bytes, long length, qreal cell, const QFont& font);
  void measureLines(long from, long to);
  void chooseWrapping();
  void reportChange();
  void fitLineNumbers();
  void appendSlice();
  // Puts the document for the text being set together on a worker, holding the text or, with
  // `roomToType`, blank lines in its place; false when Scintilla offers no loader.
  bool loadOnWorker(bool roomToType);
  void adoptDocument(void* document);
  // The worker's document (null when it could not be filled), the text's bytes and widest line,
  // and whether the document holds blank lines in the text's place. Answers whether it took the
  // document.
  bool takeLoaded(int generation, void* loader, QByteArray bytes, qreal widest, bool blank);
  // Puts the next pieces of the text in place of as many bytes of the blank lines, for a few
  // milliseconds; once the text is in, drops the blank lines left over and finishes.
  void replaceSlice();
  void finishLoading();
  // Whether the editor holds exactly this text.
  bool holds(const QString& text);

  HostsLexer* lexer_;
  std::shared_ptr<TextMirror> mirror_;
  struct Change {
    long position;
    long inserted;  // bytes inserted at `position`; 0 for a deletion
  };
  std::optional<Change> change_;  // announced, not yet followed up
  WrapMode wrap_ = WrapNone;
  qreal widest_ = 0;  // bound of the widest line since the text was last set
  qreal cellWidth_ = 0;
  bool dark_ = false;
  bool changed_ = false;
  int actionDepth_ = 0;
  int lineDigits_ = 0;
  // When the last typed change was made, and where it left the caret.
  QElapsedTimer lastTyped_;
  long typedTo_ = -1;
  long edits_ = 0;
  qint64 stepPauseMs_ = 1000;  // changes of the text so far
  // The text being put in by setText, and how much of it is in (units of it, bytes in the editor).
  QString loadText_;
  qsizetype loadedTo_ = 0;
  qsizetype loadedBytes_ = 0;
  QByteArray loadBytes_;  // the text as UTF-8, when it takes the place of blank lines
  bool loading_ = false;
  bool loadReadOnly_ = false;
  long loadEvents_ = 0;
  int loadGeneration_ = 0;
  // Where a worker delivers what it put together; cleared when the editor goes.
  struct LoadInbox {
    std::mutex mutex;
    CodeEditor* editor = nullptr;
  };
  std::shared_ptr<LoadInbox> inbox_ = std::make_shared<LoadInbox>();
};

}  // namespace zun::ui
