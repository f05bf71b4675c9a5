#include "code_editor.h"

namespace zun::ui {

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("codeEditor"));
  setContextMenuPolicy(Qt::NoContextMenu);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!replacing_) emit textEdited(toPlainText());
  });
}

void CodeEditor::setText(const QString& text) {
  if (text == toPlainText()) return;
  replacing_ = true;
  setPlainText(text);
  replacing_ = false;
}

void CodeEditor::setDarkTheme(bool dark) {
  setStyleSheet(dark ? QStringLiteral("QPlainTextEdit { background: #1e1e1e; color: #d4d4d4; }")
                     : QStringLiteral("QPlainTextEdit { background: #ffffff; color: #303133; }"));
}

}  // namespace zun::ui
