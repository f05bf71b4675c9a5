#include "ui/editor/editor_hints.h"

#include <QHelpEvent>
#include <QToolTip>

#include "ui/editor/code_editor.h"
#include "ui/look/icons.h"
#include "ui/state/app_state.h"
#include "ui/state/hosts_hints.h"

namespace zun::ui {
namespace {

constexpr int kNumberMargin = 0;
constexpr int kMarkMargin = 1;
constexpr int kMarkMarginWidth = 16;
constexpr int kMarkSize = 12;

}  // namespace

EditorHints::EditorHints(CodeEditor& editor, AppState& state, HostsHints& hints, QObject* parent)
    : QObject(parent), editor_(editor), state_(state), hints_(hints) {
  marker_ = editor_.markerDefine(QsciScintilla::Invisible, -1);
  editor_.setMarginType(kMarkMargin, QsciScintilla::SymbolMargin);
  editor_.setMarginMarkerMask(kNumberMargin, 0);
  editor_.setMarginMarkerMask(kMarkMargin, 1 << marker_);
  // The margin keeps its width whether or not a line has a mark, so the text never moves.
  editor_.setMarginWidth(kMarkMargin, kMarkMarginWidth);
  setColor(QColor(0xe6, 0xa2, 0x3c));
  editor_.viewport()->installEventFilter(this);
  connect(&hints_, &HostsHints::changed, this, &EditorHints::apply);
  connect(&editor_, &CodeEditor::textLoaded, this, &EditorHints::apply);
  // Connected after the window's own handler, which gives the editor the new text first.
  connect(&state_, &AppState::editorContentReplaced, this, &EditorHints::apply);
}

void EditorHints::setColor(const QColor& warning) {
  if (color_ == warning) return;
  color_ = warning;
  // Drawn at the screen's pixel density, so the glyph stays sharp.
  const qreal ratio = editor_.devicePixelRatioF();
  QImage image = iconPixmap(QStringLiteral("warning"), warning, kMarkSize, ratio).toImage();
  image.setDevicePixelRatio(1.0);
  editor_.markerDefine(image, marker_);
}

int EditorHints::marginLeft() const {
  return int(editor_.SendScintilla(QsciScintilla::SCI_GETMARGINLEFT)) +
         editor_.marginWidth(kNumberMargin);
}

int EditorHints::marginWidth() const {
  return editor_.marginWidth(kMarkMargin);
}

void EditorHints::apply() {
  // A text still coming in gets its marks once it is in.
  if (editor_.isLoading()) return;
  const QString id =
      state_.getActiveMenuId() == AppState::ROOT_ID ? QString() : state_.getActiveMenuId();
  editor_.markerDeleteAll(marker_);
  handles_.clear();
  shown_.clear();
  if (id.isEmpty()) return;
  // The texts are worded when a mark is hovered: a long list may have a hint on every line.
  shown_ = hints_.hintsFor(id);
  const int lines = editor_.lines();
  int previous = -1;
  for (const Hint& hint : shown_) {
    const int line = hint.line - 1;
    if (line == previous || line < 0 || line >= lines) continue;
    previous = line;
    const int handle = editor_.markerAdd(line, marker_);
    if (handle >= 0) handles_.insert(handle, line);
  }
}

QList<int> EditorHints::markedLines() const {
  QList<int> lines;
  for (int line = editor_.markerFindNext(0, 1u << marker_); line >= 0;
       line = editor_.markerFindNext(line + 1, 1u << marker_)) {
    lines.append(line);
  }
  return lines;
}

QString EditorHints::toolTipAt(int line) const {
  if (line < 0 || !(editor_.markersAtLine(line) & (1u << marker_))) return {};
  QStringList texts;
  for (auto it = handles_.cbegin(); it != handles_.cend(); ++it) {
    if (editor_.markerLine(it.key()) != line) continue;
    for (const Hint& hint : shown_) {
      if (hint.line - 1 == it.value()) texts.append(hintText(hint));
    }
  }
  return texts.join(QLatin1Char('\n'));
}

bool EditorHints::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the viewport's last events come while the editor is being destroyed, when
  // asking it for its viewport is no longer sound.
  if (event->type() != QEvent::ToolTip || watched != editor_.viewport()) {
    return QObject::eventFilter(watched, event);
  }
  auto* help = static_cast<QHelpEvent*>(event);
  const int left = marginLeft();
  if (marginWidth() == 0 || help->pos().x() < left || help->pos().x() >= left + marginWidth()) {
    return QObject::eventFilter(watched, event);
  }
  // The line at the pointer's height, found through the first column of text.
  const long position = editor_.SendScintilla(
      QsciScintilla::SCI_POSITIONFROMPOINT,
      static_cast<unsigned long>(left + marginWidth() + editor_.marginWidth(2) + 1),
      static_cast<long>(help->pos().y()));
  const int line = int(editor_.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION,
                                             static_cast<unsigned long>(position)));
  const QString text = toolTipAt(line);
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(help->globalPos(), text, editor_.viewport());
  }
  return true;
}

}  // namespace zun::ui
