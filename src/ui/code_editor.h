#pragma once

#include <QPlainTextEdit>

namespace zun::ui {

// The hosts text editor. Reports only the user's own edits: text set by the interface is not an
// edit.
class CodeEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CodeEditor(QWidget* parent = nullptr);

  // Replaces the whole text without reporting an edit.
  void setText(const QString& text);
  QString text() const { return toPlainText(); }
  void setDarkTheme(bool dark);

 signals:
  void textEdited(const QString& text);

 private:
  bool replacing_ = false;
};

}  // namespace zun::ui
