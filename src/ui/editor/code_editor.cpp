#include "ui/editor/code_editor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>

#include "ui/editor/host_name_at.h"
#include "ui/editor/hosts_lexer.h"
#include "ui/editor/text_mirror.h"
#include "ui/state/i18n.h"

namespace zun::ui {

// Scintilla's document loader (its ILoader, which QScintilla does not install a header for): a
// document that is filled away from every view, on any thread, and then handed to the editor in
// one step. The declaration follows Scintilla's own, slot for slot; it has external linkage, so
// that the compiler never takes the class for one without implementations.
class DocumentLoader {
 public:
  virtual int Release() = 0;
  virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
  virtual void* ConvertToDocument() = 0;

 protected:
  ~DocumentLoader() = default;
};

namespace {

constexpr int kFontPixels = 14;
constexpr int kTabWidth = 2;
constexpr int kNumberMargin = 0;
constexpr int kSymbolMargin = 1;
constexpr int kFoldMargin = 2;
constexpr int kMargins = 5;

// Whether the font draws a narrow and a wide letter equally wide, as a monospace font does: what
// the user sees, whatever the font's own flags claim.
bool drawsMonospace(const QFont& font) {
  const QFontMetricsF metrics(font);
  return qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char('i')),
                       metrics.horizontalAdvance(QLatin1Char('W')));
}

// The system's fixed font where it draws monospace, else the first known monospace family that
// does, at the given size.
QFont editorFont(qreal points) {
  QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  system.setPointSizeF(points);
  if (drawsMonospace(system)) return system;
  for (const char* family : {"DejaVu Sans Mono", "Noto Sans Mono", "Noto Mono", "Liberation Mono",
                             "Cascadia Mono", "Consolas", "Menlo", "Courier New"}) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(points);
    if (drawsMonospace(font)) return font;
  }
  return system;
}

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

// Texts from this many units on are put together on a worker; shorter ones go in at once.
constexpr qsizetype kLoadOnWorkerFrom = qsizetype(1) << 19;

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

template <typename Action>
void CodeEditor::typingAction(int key, Action&& action) {
  // A step ends after a pause, or when the caret has moved since the last key.
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  if (!lastTyped_.isValid() || lastTyped_.elapsed() >= stepPauseMs_ || caret != typedTo_) {
    endUndoStep();
  }
  const long edits = edits_;
  userAction(std::forward<Action>(action));
  const long after = SendScintilla(SCI_GETCURRENTPOS);
  if (edits_ != edits) {
    lastTyped_.start();
    typedTo_ = after;
  } else if (after != caret) {
    // A key that only moved the caret ends the step, even if later keys bring it back.
    typedTo_ = -1;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) endUndoStep();
}

void CodeEditor::endUndoStep() {
  // An empty group is a boundary: Scintilla merges no later typing into the step before it.
  SendScintilla(SCI_BEGINUNDOACTION);
  SendScintilla(SCI_ENDUNDOACTION);
}

void CodeEditor::startHistory() {
  // A text still coming in starts its history once it is in.
  if (loading_) return;
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  lastTyped_.invalidate();
  typedTo_ = -1;
}

CodeEditor::CodeEditor(QWidget* parent)
    : QsciScintilla(parent), lexer_(new HostsLexer(this)), mirror_(std::make_shared<TextMirror>()) {
  watchAccessibility();
  inbox_->editor = this;
  setObjectName(QStringLiteral("codeEditor"));
  setFrameShape(QFrame::NoFrame);
  // A menu only on a name (see contextMenuEvent), none of QScintilla's own.
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setUtf8(true);

  // Scintilla sizes fonts in points; 14 pixels at this device's resolution.
  const QFont font = editorFont(kFontPixels * 72.0 / logicalDpiY());
  lexer_->setEditorFont(font);
  cellWidth_ = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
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
          [this](int position, int type, const char*, int length) {
            onModification(position, type, length);
          });
  chooseModificationEvents();
}

CodeEditor::~CodeEditor() {
  // A worker still putting a text together finds no one to give it to, and drops it.
  const std::lock_guard lock(inbox_->mutex);
  inbox_->editor = nullptr;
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
  if (loading_) return loadText_;
  const long length = SendScintilla(SCI_GETLENGTH);
  const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return QString::fromUtf8(bytes, length);
}

std::string CodeEditor::utf8() const {
  if (loading_) return loadText_.toStdString();
  // The buffer has a gap where the last edit was; asking for one contiguous pointer would close
  // it by moving everything behind it, and the next keystroke would open it again. The two parts
  // on either side of the gap are read where they lie.
  const long length = SendScintilla(SCI_GETLENGTH);
  const long gap = std::clamp(SendScintilla(SCI_GETGAPPOSITION), 0L, length);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(length));
  auto part = [this](long from, long size) {
    return reinterpret_cast<const char*>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), size));
  };
  if (gap > 0) bytes.append(part(0, gap), static_cast<std::size_t>(gap));
  if (length > gap) bytes.append(part(gap, length - gap), static_cast<std::size_t>(length - gap));
  return bytes;
}

std::function<std::string()> CodeEditor::utf8Reader() {
  // The text still coming in is read whole from its source, on the reading thread.
  if (loading_) return [text = loadText_] { return text.toStdString(); };
  settleChange();
  return mirror_->reader();
}

bool CodeEditor::holds(const QString& text) {
  // UTF-8 takes at least one byte for each UTF-16 unit.
  const long length = SendScintilla(SCI_GETLENGTH);
  if (length < text.size()) return false;
  // Compared a piece at a time, so that a long text is never copied whole.
  const auto* current = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  constexpr qsizetype kPiece = 1 << 15;
  long at = 0;
  for (qsizetype from = 0; from < text.size();) {
    qsizetype count = std::min(kPiece, text.size() - from);
    if (from + count < text.size() && text.at(from + count - 1).isHighSurrogate()) --count;
    const QByteArray piece = QStringView(text).mid(from, count).toUtf8();
    if (at + piece.size() > length ||
        std::memcmp(current + at, piece.constData(), static_cast<std::size_t>(piece.size())) != 0) {
      return false;
    }
    at += piece.size();
    from += count;
  }
  return at == length;
}

void CodeEditor::setText(const QString& text) {
  settleChange();
  if (!loading_ && holds(text)) return;
  if (loading_) {
    // The text still coming in is superseded; its end is never appended.
    loading_ = false;
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(loadEvents_));
    QsciScintilla::setReadOnly(loadReadOnly_);
  }
  ++loadGeneration_;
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
  SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(SC_WRAP_NONE));
  // A long text comes in a document of its own, put together on a worker, which replaces the old
  // one whole: making room for megabytes takes tens of milliseconds, most of it the system handing
  // out fresh memory, and that is work for a worker. A read-only text (a remote entry's, the
  // system's) is in that document whole. A text that may be typed into is not: the document holds
  // blank lines instead, as many bytes as the text and the room to type after it, and the text
  // takes their place a few pieces per event. Scintilla's per-line display tables, which the
  // first line to wrap or fold needs, then grow with each piece, where a whole text handed over
  // would have them set up in one event (some 60 ms for half a million lines) at the first fold.
  const bool onWorker = text.size() >= kLoadOnWorkerFrom;
  widest_ = 0;
  mirror_->reset(QByteArray());
  // A change still waiting to be reported is superseded by the new text.
  changed_ = false;
  loadText_ = text;
  loadBytes_ = QByteArray();
  loadedTo_ = 0;
  loadedBytes_ = 0;
  loadEvents_ = events;
  loadReadOnly_ = readOnly;
  loading_ = true;
  // Meanwhile the editor takes no edits and reads as the whole text.
  if (onWorker && loadOnWorker(!readOnly)) return;
  SendScintilla(SCI_CLEARALL);
  // Room to type in from the start, so the first keystroke does not copy the whole buffer (a
  // bound: UTF-8 may take up to three bytes a unit, block lists take one). A read-only text is
  // never typed into: its buffer grows slice by slice instead.
  if (!readOnly) {
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(text.size() + text.size() / 16 + 4096));
  }
  appendSlice();
}

// Hands a new document to Scintilla and sets on it what Scintilla keeps with the document rather
// than the view: the code page, the indentation, whether there is undo, that it takes no edits.
void CodeEditor::adoptDocument(void* document) {
  SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
  // The editor holds it now; the loader's own reference goes.
  if (document != nullptr) SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
  SendScintilla(SCI_SETCODEPAGE, static_cast<unsigned long>(SC_CP_UTF8));
  SendScintilla(SCI_SETTABWIDTH, static_cast<unsigned long>(kTabWidth));
  SendScintilla(SCI_SETINDENT, 0UL);
  SendScintilla(SCI_SETUSETABS, 0UL);
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  SendScintilla(SCI_SETREADONLY, 1UL);
}

bool CodeEditor::loadOnWorker(bool roomToType) {
  auto* loader = reinterpret_cast<DocumentLoader*>(SendScintilla(SCI_CREATELOADER, 0UL, 0L));
  if (loader == nullptr) return false;
  // The old text goes at once, whole: deleting it from the document line by line would take
  // longer than dropping it.
  adoptDocument(nullptr);
  // Made in place and never copied: it releases the loader it still holds when it goes.
  struct Job {
    DocumentLoader* loader = nullptr;
    QString text;
    bool blank = false;  // the document gets blank lines in the text's place
    qreal cell = 0;
    QFont font;
    QByteArray bytes;
    qreal widest = 0;
    bool filled = false;
    ~Job() {
      if (loader != nullptr) loader->Release();
    }
  };
  auto job = std::make_shared<Job>();
  job->loader = loader;
  job->text = loadText_;
  job->blank = roomToType;
  job->cell = cellWidth_;
  job->font = lexer_->font(HostsLexer::Default);
  const std::shared_ptr<LoadInbox> inbox = inbox_;
  const int generation = loadGeneration_;
  QThreadPool::globalInstance()->start([job, inbox, generation] {
    job->bytes = job->text.toUtf8();
    job->text = QString();
    const char* bytes = job->bytes.constData();
    const qsizetype size = job->bytes.size();
    if (job->blank) {
      // Lines of spaces, few enough for the display tables to be set up at once and short
      // enough to be drawn, as many bytes as the text and the room to type after it, added in
      // one piece: the buffer is then made exactly that long.
      constexpr qsizetype kBlankLine = 4096;
      QByteArray blank(size + size / 16 + 4096, ' ');
      for (qsizetype end = kBlankLine - 1; end < blank.size(); end += kBlankLine) blank[end] = '\n';
      job->filled = job->loader->AddData(blank.constData(), blank.size()) == SC_STATUS_OK;
    } else {
      // In two pieces, the last tenth after the rest: Scintilla then grows its buffer with room
      // to spare (a sixth of what it holds, at least), so the first keystroke finds room to type.
      const char* cut = size > 0 ? static_cast<const char*>(::memrchr(
                                       bytes, '\n', static_cast<std::size_t>(size - size / 10)))
                                 : nullptr;
      const qsizetype first = cut != nullptr ? cut + 1 - bytes : size;
      job->filled = job->loader->AddData(bytes, first) == SC_STATUS_OK &&
                    job->loader->AddData(bytes + first, size - first) == SC_STATUS_OK;
    }
    for (qsizetype from = 0; job->filled && from < size;) {
      const char* end = static_cast<const char*>(std::memchr(bytes + from, '\n', size - from));
      const qsizetype stop = end != nullptr ? end - bytes : size;
      job->widest =
          std::max(job->widest, lineWidthBound(bytes + from, stop - from, job->cell, job->font));
      from = stop + 1;
    }
    const std::lock_guard lock(inbox->mutex);
    if (inbox->editor == nullptr) return;
    QMetaObject::invokeMethod(
        inbox->editor,
        [editor = inbox->editor, job, generation] {
          if (editor->takeLoaded(generation, job->filled ? job->loader : nullptr,
                                 std::move(job->bytes), job->widest, job->blank)) {
            job->loader = nullptr;
          }
        },
        Qt::QueuedConnection);
  });
  return true;
}

bool CodeEditor::takeLoaded(int generation, void* loaderHandle, QByteArray bytes, qreal widest,
                            bool blank) {
  if (!loading_ || generation != loadGeneration_) return false;  // superseded
  if (loaderHandle == nullptr) {
    // Scintilla could not take it that way: the text goes in a slice at a time instead.
    appendSlice();
    return false;
  }
  auto* loader = static_cast<DocumentLoader*>(loaderHandle);
  adoptDocument(loader->ConvertToDocument());
  widest_ = widest;
  if (blank) {
    // Set up now, while the document has few lines, the display tables grow with each slice.
    SendScintilla(SCI_SETFOLDEXPANDED, 0UL, 0L);
    SendScintilla(SCI_SETFOLDEXPANDED, 0UL, 1L);
    loadBytes_ = std::move(bytes);
    replaceSlice();
    return true;
  }
  mirror_->reset(std::move(bytes));
  loadedTo_ = loadText_.size();
  finishLoading();
  return true;
}

void CodeEditor::replaceSlice() {
  // Pieces of 64 KiB, each ending at a line end where there is one, for about 4 ms an event: each
  // piece takes well under a millisecond on a quiet machine, and a busy one does less per event.
  constexpr qsizetype kPiece = qsizetype(1) << 16;
  constexpr qint64 kEventNs = 4'000'000;
  const qsizetype size = loadBytes_.size();
  const char* bytes = loadBytes_.constData();
  SendScintilla(SCI_SETREADONLY, 0UL);
  if (loadedBytes_ == size) {
    // The blank lines left over are the room to type in.
    SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(size),
                  SendScintilla(SCI_GETLENGTH) - static_cast<long>(size));
    // The pieces' target goes back to where a new document has it.
    SendScintilla(SCI_SETTARGETRANGE, 0UL, 0L);
    SendScintilla(SCI_SETREADONLY, 1UL);
    mirror_->reset(std::exchange(loadBytes_, QByteArray()));
    loadedTo_ = loadText_.size();
    finishLoading();
    return;
  }
  QElapsedTimer spent;
  spent.start();
  do {
    qsizetype to = std::min(size, loadedBytes_ + kPiece);
    if (to < size) {
      const auto* lineEnd = static_cast<const char*>(
          ::memrchr(bytes + loadedBytes_, '\n', static_cast<std::size_t>(to - loadedBytes_)));
      if (lineEnd != nullptr) {
        to = lineEnd + 1 - bytes;
      } else {
        // A line longer than a piece is cut between two characters.
        while (to > loadedBytes_ + 1 && (static_cast<unsigned char>(bytes[to]) & 0xc0) == 0x80)
          --to;
      }
    }
    // As many bytes of the blank lines give way to the piece: the buffer keeps its size.
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(loadedBytes_),
                  static_cast<long>(to));
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(to - loadedBytes_),
                  bytes + loadedBytes_);
    loadedBytes_ = to;
  } while (loadedBytes_ < size && spent.nsecsElapsed() < kEventNs);
  SendScintilla(SCI_SETREADONLY, 1UL);
  QTimer::singleShot(0, this, [this, generation = loadGeneration_] {
    if (loading_ && generation == loadGeneration_) replaceSlice();
  });
}

void CodeEditor::appendSlice() {
  // Half a million units: a few milliseconds of work on a quiet machine, converting included.
  constexpr qsizetype kSlice = qsizetype(1) << 19;
  const qsizetype size = loadText_.size();
  qsizetype to = std::min(size, loadedTo_ + kSlice);
  if (to < size) {
    const qsizetype lineEnd = loadText_.lastIndexOf(QLatin1Char('\n'), to - 1);
    if (lineEnd >= loadedTo_) {
      to = lineEnd + 1;
    } else if (loadText_.at(to - 1).isHighSurrogate()) {
      --to;
    }
  }
  const QByteArray slice = QStringView(loadText_).mid(loadedTo_, to - loadedTo_).toUtf8();
  const char* bytes = slice.constData();
  SendScintilla(SCI_SETREADONLY, 0UL);
  SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(slice.size()), bytes);
  SendScintilla(SCI_SETREADONLY, 1UL);
  mirror_->insert(static_cast<std::size_t>(loadedBytes_), bytes,
                  static_cast<std::size_t>(slice.size()));
  if (loadedTo_ == 0) {
    // The first line to wrap or fold makes Scintilla set up its per-line display tables; made
    // now, while the text is short, they grow with each slice instead of all at once at the end.
    SendScintilla(SCI_SETFOLDEXPANDED, 0UL, 0L);
    SendScintilla(SCI_SETFOLDEXPANDED, 0UL, 1L);
  }
  for (qsizetype from = 0; from < slice.size();) {
    qsizetype end = slice.indexOf('\n', from);
    if (end < 0) end = slice.size();
    widest_ = std::max(widest_, lineWidthBound(bytes + from, end - from));
    from = end + 1;
  }
  loadedTo_ = to;
  loadedBytes_ += slice.size();
  if (loadedTo_ < size) {
    QTimer::singleShot(0, this, [this, generation = loadGeneration_] {
      if (loading_ && generation == loadGeneration_) appendSlice();
    });
    return;
  }
  finishLoading();
}

void CodeEditor::finishLoading() {
  loading_ = false;
  const QString whole = std::exchange(loadText_, QString());
  chooseWrapping();
  SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(loadEvents_));
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  QsciScintilla::setReadOnly(loadReadOnly_);
  fitLineNumbers();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, QString(), whole);
    QAccessible::updateAccessibility(&event);
  }
  emit textLoaded();
}

void CodeEditor::setReadOnly(bool readOnly) {
  // While a text comes in the editor stays read-only; the choice applies once it is in.
  if (loading_) {
    loadReadOnly_ = readOnly;
    return;
  }
  QsciScintilla::setReadOnly(readOnly);
}

bool CodeEditor::isReadOnly() const {
  return loading_ ? loadReadOnly_ : QsciScintilla::isReadOnly();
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
  if (loading_ || isReadOnly() || !hasSelectedText()) return;
  QGuiApplication::clipboard()->setText(selectedText());
  userAction([this] { SendScintilla(SCI_REPLACESEL, ""); });
}

void CodeEditor::paste() {
  if (loading_ || isReadOnly()) return;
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
    typingAction(event->key(), [this, event] { QsciScintilla::keyPressEvent(event); });
    return;
  }
  event->accept();
}

void CodeEditor::inputMethodEvent(QInputMethodEvent* event) {
  typingAction(0, [this, event] { QsciScintilla::inputMethodEvent(event); });
}

void CodeEditor::mousePressEvent(QMouseEvent* event) {
  // A click puts the caret somewhere: what is typed there is a step of its own.
  typedTo_ = -1;
  userAction([this, event] { QsciScintilla::mousePressEvent(event); });
}

void CodeEditor::mouseReleaseEvent(QMouseEvent* event) {
  userAction([this, event] { QsciScintilla::mouseReleaseEvent(event); });
}

void CodeEditor::dropEvent(QDropEvent* event) {
  userAction([this, event] { QsciScintilla::dropEvent(event); });
}

QByteArray CodeEditor::lineBytes(int line) const {
  auto* self = const_cast<CodeEditor*>(this);
  const long from = self->SendScintilla(SCI_POSITIONFROMLINE, line);
  const long to = self->SendScintilla(SCI_GETLINEENDPOSITION, line);
  if (from < 0 || to < from) return {};
  QByteArray bytes(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  for (long i = from; i < to; ++i) {
    bytes[static_cast<qsizetype>(i - from)] =
        static_cast<char>(self->SendScintilla(SCI_GETCHARAT, i));
  }
  return bytes;
}

QString CodeEditor::nameAtPosition(long position) const {
  auto* self = const_cast<CodeEditor*>(this);
  const int line = static_cast<int>(self->SendScintilla(SCI_LINEFROMPOSITION, position));
  const long start = self->SendScintilla(SCI_POSITIONFROMLINE, line);
  const QByteArray bytes = lineBytes(line);
  const QString name = hostNameAt(bytes, static_cast<int>(position - start));
  return name.isEmpty() ? firstHostName(bytes) : name;
}

void CodeEditor::contextMenuEvent(QContextMenuEvent* event) {
  const long position =
      SendScintilla(SCI_POSITIONFROMPOINTCLOSE, event->pos().x(), event->pos().y());
  if (position < 0) return;
  const int line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, position));
  const QString name = hostNameAt(
      lineBytes(line), static_cast<int>(position - SendScintilla(SCI_POSITIONFROMLINE, line)));
  if (name.isEmpty()) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("editorNameMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(zt("检查此名称"), this, [this, name] { emit nameCheckRequested(name); });
  menu->popup(event->globalPos());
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

void CodeEditor::onModification(int position, int type, int length) {
  if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))) return;
  ++edits_;
  // Only the position and length of an insertion are told; its bytes are read once it has taken
  // place, at the next change or when the change is reported, whichever comes first.
  settleChange();
  if (type & SC_MOD_BEFOREINSERT) {
    change_ = Change{position, length};
  } else {
    mirror_->remove(static_cast<std::size_t>(position), static_cast<std::size_t>(length));
    // Taking a line end away joins two lines into a longer one.
    change_ = Change{position, 0};
  }
  const bool queued = changed_;
  changed_ = true;
  // A change made by code rather than by the user is reported once the event loop is back.
  if (actionDepth_ == 0 && !queued) {
    QMetaObject::invokeMethod(this, &CodeEditor::reportChange, Qt::QueuedConnection);
  }
}

void CodeEditor::settleChange() {
  if (!change_) return;
  const Change done = *change_;
  change_.reset();
  if (done.inserted > 0) {
    // Just inserted, the bytes lie before the buffer's gap: reading them moves nothing.
    const auto* bytes = reinterpret_cast<const char*>(SendScintilla(
        SCI_GETRANGEPOINTER, static_cast<unsigned long>(done.position), done.inserted));
    mirror_->insert(static_cast<std::size_t>(done.position), bytes,
                    static_cast<std::size_t>(done.inserted));
  }
  const qreal before = widest_;
  measureLines(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(done.position)),
               SendScintilla(SCI_LINEFROMPOSITION,
                             static_cast<unsigned long>(done.position + done.inserted)));
  if (widest_ > before) chooseWrapping();
}

void CodeEditor::measureLines(long from, long to) {
  for (long line = from; line <= to; ++line) {
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long length = SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(line));
    if (start < 0 || length <= 0) continue;
    const auto* bytes = reinterpret_cast<const char*>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), length));
    widest_ = std::max(widest_, lineWidthBound(bytes, length));
  }
}

qreal CodeEditor::lineWidthBound(const char* bytes, long length) const {
  return lineWidthBound(bytes, length, cellWidth_, lexer_->font(HostsLexer::Default));
}

qreal CodeEditor::lineWidthBound(const char* bytes, long length, qreal cell, const QFont& font) {
  // Printable ASCII takes one cell of the fixed-pitch font. A tab takes at most a tab width, a
  // control character is drawn as a named blob of a few cells. Anything else is measured with the
  // font; bytes that are no UTF-8 are drawn as blobs too.
  constexpr long kBlobCells = 6;
  long cells = 0;
  bool plain = true;
  for (long i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f) {
      ++cells;
    } else if (c == '\t') {
      cells += kTabWidth;
    } else if (c == '\n' || c == '\r') {
      // Line ends take no room.
    } else if (c < 0x80) {
      cells += kBlobCells;
    } else {
      plain = false;
    }
  }
  if (plain) return cells * cell;
  const QByteArray line(bytes, length);
  const QString text = QString::fromUtf8(line);
  if (text.toUtf8() != line) return (cells + kBlobCells * length) * cell;
  return cells * cell + QFontMetricsF(font).horizontalAdvance(text);
}

void CodeEditor::setWrapMode(WrapMode mode) {
  wrap_ = mode;
  chooseWrapping();
}

void CodeEditor::chooseWrapping() {
  WrapMode wanted = wrap_;
  if (wrap_ != WrapNone) {
    long textStart = SendScintilla(SCI_GETMARGINLEFT);
    for (int margin = 0; margin < kMargins; ++margin) {
      textStart += SendScintilla(SCI_GETMARGINWIDTHN, static_cast<unsigned long>(margin));
    }
    const qreal room = viewport()->width() - textStart - SendScintilla(SCI_GETMARGINRIGHT);
    // A tenth to spare for the caret and for rounding.
    if (widest_ < room * 0.9) wanted = WrapNone;
  }
  if (QsciScintilla::wrapMode() == wanted) return;
  // QScintilla would keep the layout of every line while wrapping: for half a million lines
  // that is hundreds of megabytes, and making them costs more time than it saves. The lines in
  // view are kept.
  SendScintilla(SCI_SETLAYOUTCACHE,
                static_cast<unsigned long>(wanted == WrapNone ? SC_CACHE_CARET : SC_CACHE_PAGE));
  SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(wanted));
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  QsciScintilla::resizeEvent(event);
  chooseWrapping();
}

void CodeEditor::reportChange() {
  settleChange();
  if (!changed_) return;
  changed_ = false;
  fitLineNumbers();
  emit edited();
  if (isSignalConnected(QMetaMethod::fromSignal(&CodeEditor::textEdited))) emit textEdited(text());
}

void CodeEditor::fitLineNumbers() {
  const int digits = std::max(2, static_cast<int>(QString::number(lines()).size()));
  if (digits == lineDigits_) return;
  lineDigits_ = digits;
  // One digit of room beside the widest number.
  setMarginWidth(kNumberMargin, QString(digits + 1, QLatin1Char('9')));
  chooseWrapping();
}

}  // namespace zun::ui
