#pragma once

#include <Qsci/qsciscintilla.h>

#include <QString>

namespace zun::ui {

class HostsLexer;

// The hosts text editor. Reports only the user's own edits, each as one change with the whole
// text: text set by the interface is not an edit, so a stored text that comes back cannot loop.
// Listen to textEdited; QsciScintilla's textChanged and linesChanged stay silent here.
class CodeEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit CodeEditor(QWidget* parent = nullptr);

  using QsciScintilla::text;
  QString text() const;
  // Replaces the whole text, when it differs, without reporting an edit; the undo history starts
  // afresh with it.
  void setText(const QString& text) override;
  // Selects the "custom-dark" or "custom-light" colours; text, cursor and scrolling stay.
  void setDarkTheme(bool dark);
  bool isDarkTheme() const { return dark_; }
  HostsLexer* hostsLexer() const { return lexer_; }

  // Chooses between QScintilla's accessible and a plain one, by whether an assistive tool listens.
  void followAccessibility();

  // The clipboard keys act through these, on the system clipboard.
  void copy() override;
  void cut() override;
  void paste() override;
  void undo() override;
  void redo() override;

 signals:
  void textEdited(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Runs one user action; its changes, however many steps they take, are reported once.
  template <typename Action>
  void userAction(Action&& action);
  void chooseModificationEvents();
  void onModification(int type);
  void reportChange();
  void fitLineNumbers();

  HostsLexer* lexer_;
  bool dark_ = false;
  bool changed_ = false;
  int actionDepth_ = 0;
  int lineDigits_ = 0;
};

}  // namespace zun::ui
