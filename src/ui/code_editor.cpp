#include "code_editor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <cstring>

#include "hosts_lexer.h"

namespace zun::ui {

namespace {

constexpr int kFontPixels = 14;
constexpr int kTabWidth = 2;
constexpr int kNumberMargin = 0;
constexpr int kSymbolMargin = 1;
constexpr int kFoldMargin = 2;

struct Chrome {
  QColor lineNumbers;
  QColor foldBox;
  QColor foldLines;
  QColor selection;
  QColor caret;
};

Chrome chromeOf(bool dark) {
  if (dark)
    return {QColor(0x85, 0x85, 0x85), QColor(0x1e, 0x1e, 0x1e), QColor(0xc5, 0xc5, 0xc5),
            QColor(0x26, 0x4f, 0x78), QColor(0xae, 0xaf, 0xad)};
  return {QColor(0x99, 0x99, 0x99), QColor(0xff, 0xff, 0xff), QColor(0x90, 0x90, 0x90),
          QColor(0xad, 0xd6, 0xff), QColor(0x00, 0x00, 0x00)};
}

// QScintilla reports every insertion and every caret move to assistive tools as a character
// offset it counts from the top of the document: with a half-million-line text, tens of
// milliseconds per keystroke. While no such tool listens, the editor gets a plain accessible
// instead of QScintilla's, and no insertion events; once one listens, QScintilla's again.
QAccessibleInterface* plainAccessible(const QString& className, QObject* object) {
  if (QAccessible::isActive() || !object || !object->isWidgetType() ||
      className != QLatin1String(CodeEditor::staticMetaObject.className())) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

class AccessibilityWatch : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool) override {
    for (QWidget* widget : QApplication::allWidgets()) {
      if (auto* editor = qobject_cast<CodeEditor*>(widget)) editor->followAccessibility();
    }
  }
};

void watchAccessibility() {
  static AccessibilityWatch watch;
  static const bool installed = [] {
    QAccessible::installFactory(plainAccessible);
    QAccessible::installActivationObserver(&watch);
    return true;
  }();
  (void)installed;
}

}  // namespace

template <typename Action>
void CodeEditor::userAction(Action&& action) {
  ++actionDepth_;
  action();
  if (--actionDepth_ == 0) reportChange();
}

CodeEditor::CodeEditor(QWidget* parent) : QsciScintilla(parent), lexer_(new HostsLexer(this)) {
  watchAccessibility();
  setObjectName(QStringLiteral("codeEditor"));
  setFrameShape(QFrame::NoFrame);
  setContextMenuPolicy(Qt::NoContextMenu);
  setUtf8(true);

  // Scintilla sizes fonts in points; 14 pixels at this device's resolution.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(kFontPixels * 72.0 / logicalDpiY());
  lexer_->setEditorFont(font);
  setLexer(lexer_);
  setMarginsFont(font);

  setMarginType(kNumberMargin, QsciScintilla::NumberMargin);
  setMarginLineNumbers(kNumberMargin, true);
  setMarginWidth(kSymbolMargin, 0);
  setFolding(QsciScintilla::BoxedTreeFoldStyle, kFoldMargin);
  fitLineNumbers();
  // A little air between the fold boxes and the text.
  SendScintilla(SCI_SETMARGINLEFT, 0UL, 4L);

  setWrapMode(QsciScintilla::WrapWord);
  setIndentationsUseTabs(false);
  setTabWidth(kTabWidth);
  setCaretLineVisible(false);
  SendScintilla(SCI_SETENDATLASTLINE, 1UL);
  SendScintilla(SCI_SETHSCROLLBAR, 0UL);
  SendScintilla(SCI_SETVSCROLLBAR, 0UL);

  // No zooming from the keyboard; the wheel is handled in wheelEvent.
  for (const auto command : {QsciCommand::ZoomIn, QsciCommand::ZoomOut}) {
    if (QsciCommand* binding = standardCommands()->find(command)) {
      binding->setKey(0);
      binding->setAlternateKey(0);
    }
  }
  SendScintilla(SCI_CLEARCMDKEY, static_cast<unsigned long>(SCK_DIVIDE | (SCMOD_CTRL << 16)));

  setDarkTheme(false);

  // Changes are noticed as they are about to happen; the text is read once they are done.
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int, int type) { onModification(type); });
  chooseModificationEvents();
}

void CodeEditor::chooseModificationEvents() {
  // Assistive tools need QScintilla's insertion and deletion events; this editor only needs to
  // know that a change is coming.
  constexpr long kAnnounced = SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE | SC_MOD_CHANGEFOLD;
  SendScintilla(
      SCI_SETMODEVENTMASK,
      static_cast<unsigned long>(QAccessible::isActive() ? long(SC_MODEVENTMASKALL) : kAnnounced));
}

void CodeEditor::followAccessibility() {
  chooseModificationEvents();
  // Drops the accessible made for the other case; the next request makes the right one.
  if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
  }
}

QString CodeEditor::text() const {
  const long length = SendScintilla(SCI_GETLENGTH);
  const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return QString::fromUtf8(bytes, length);
}

void CodeEditor::setText(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (SendScintilla(SCI_GETLENGTH) == bytes.size()) {
    const auto* current = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    if (std::memcmp(current, bytes.constData(), static_cast<std::size_t>(bytes.size())) == 0) {
      return;
    }
  }
  const bool readOnly = isReadOnly();
  SendScintilla(SCI_SETREADONLY, 0UL);
  // Another entry's text is no step to undo back to.
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  // Nobody hears of the replacement piece by piece: the widget would otherwise copy the whole
  // text twice over for its change signal and its accessibility event.
  const long events = SendScintilla(SCI_GETMODEVENTMASK);
  SendScintilla(SCI_SETMODEVENTMASK, 0UL);
  // Text inserted while wrapping is on gets wrapped at once, every line of it; with wrapping
  // switched back on afterwards, only the lines in view are wrapped now and the rest when idle.
  const long wrap = SendScintilla(SCI_GETWRAPMODE);
  SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(SC_WRAP_NONE));
  SendScintilla(SCI_CLEARALL);
  // Room to type in from the start, so the first keystroke does not copy the whole buffer.
  SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes.size() + bytes.size() / 16 + 4096));
  SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.constData());
  SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(wrap));
  SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(events));
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_SETREADONLY, static_cast<unsigned long>(readOnly));
  // A change still waiting to be reported is superseded by the new text.
  changed_ = false;
  fitLineNumbers();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, QString(), text);
    QAccessible::updateAccessibility(&event);
  }
}

void CodeEditor::setDarkTheme(bool dark) {
  dark_ = dark;
  const QColor paper = HostsLexer::background(dark);
  const Chrome chrome = chromeOf(dark);
  lexer_->setDark(dark);
  SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_DEFAULT),
                HostsLexer::colorOf(HostsLexer::Default, dark));
  SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT), paper);
  setMarginsBackgroundColor(paper);
  setMarginsForegroundColor(chrome.lineNumbers);
  setFoldMarginColors(paper, paper);
  for (int marker = int(SC_MARKNUM_FOLDEREND); marker <= int(SC_MARKNUM_FOLDEROPEN); ++marker) {
    SendScintilla(SCI_MARKERSETFORE, static_cast<unsigned long>(marker), chrome.foldBox);
    SendScintilla(SCI_MARKERSETBACK, static_cast<unsigned long>(marker), chrome.foldLines);
  }
  setSelectionBackgroundColor(chrome.selection);
  resetSelectionForegroundColor();
  setCaretForegroundColor(chrome.caret);
}

void CodeEditor::copy() {
  if (!hasSelectedText()) return;
  QGuiApplication::clipboard()->setText(selectedText());
}

void CodeEditor::cut() {
  if (isReadOnly() || !hasSelectedText()) return;
  QGuiApplication::clipboard()->setText(selectedText());
  userAction([this] { SendScintilla(SCI_REPLACESEL, ""); });
}

void CodeEditor::paste() {
  if (isReadOnly()) return;
  const QByteArray bytes = QGuiApplication::clipboard()->text().toUtf8();
  if (bytes.isEmpty()) return;
  userAction([this, &bytes] {
    beginUndoAction();
    SendScintilla(SCI_REPLACESEL, "");
    SendScintilla(SCI_ADDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.constData());
    endUndoAction();
    SendScintilla(SCI_SCROLLCARET);
  });
}

void CodeEditor::undo() {
  userAction([this] { QsciScintilla::undo(); });
}

void CodeEditor::redo() {
  userAction([this] { QsciScintilla::redo(); });
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
  // Scintilla's own clipboard commands would bypass the read-only and empty-clipboard rules.
  if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if ((event->modifiers() & Qt::ControlModifier) &&
             !(event->modifiers() & Qt::AltModifier) && !event->text().isEmpty()) {
    // A Ctrl chord with no command of its own (Ctrl+=, say) types nothing. Ctrl+Alt stays: it is
    // AltGr on some systems.
    QKeyEvent chord(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), QString(),
                    event->isAutoRepeat(), event->count(), event->device());
    userAction([this, &chord] { QsciScintilla::keyPressEvent(&chord); });
    event->setAccepted(chord.isAccepted());
    return;
  } else {
    userAction([this, event] { QsciScintilla::keyPressEvent(event); });
    return;
  }
  event->accept();
}

void CodeEditor::inputMethodEvent(QInputMethodEvent* event) {
  userAction([this, event] { QsciScintilla::inputMethodEvent(event); });
}

void CodeEditor::mousePressEvent(QMouseEvent* event) {
  userAction([this, event] { QsciScintilla::mousePressEvent(event); });
}

void CodeEditor::mouseReleaseEvent(QMouseEvent* event) {
  userAction([this, event] { QsciScintilla::mouseReleaseEvent(event); });
}

void CodeEditor::dropEvent(QDropEvent* event) {
  userAction([this, event] { QsciScintilla::dropEvent(event); });
}

void CodeEditor::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QsciScintilla::wheelEvent(event);
    return;
  }
  // Ctrl+wheel scrolls like the plain wheel instead of zooming.
  QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(),
                    event->angleDelta(), event->buttons(),
                    event->modifiers() & ~Qt::ControlModifier, event->phase(), event->inverted(),
                    event->source(), event->pointingDevice());
  QsciScintilla::wheelEvent(&plain);
  event->setAccepted(plain.isAccepted());
}

void CodeEditor::onModification(int type) {
  if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))) return;
  const bool queued = changed_;
  changed_ = true;
  // A change made by code rather than by the user is reported once the event loop is back.
  if (actionDepth_ == 0 && !queued) {
    QMetaObject::invokeMethod(this, &CodeEditor::reportChange, Qt::QueuedConnection);
  }
}

void CodeEditor::reportChange() {
  if (!changed_) return;
  changed_ = false;
  fitLineNumbers();
  emit textEdited(text());
}

void CodeEditor::fitLineNumbers() {
  const int digits = std::max(2, static_cast<int>(QString::number(lines()).size()));
  if (digits == lineDigits_) return;
  lineDigits_ = digits;
  // One digit of room beside the widest number.
  setMarginWidth(kNumberMargin, QString(digits + 1, QLatin1Char('9')));
}

}  // namespace zun::ui
