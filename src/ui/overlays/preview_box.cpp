/*
 * Shows the hosts text that would be written, or just its differences from the present file, in a
 * read-only editor. openPreview() empties the box and asks for a preview; the reply goes to
 * show(), which fills the summary and then the editor. The preview is held in preview_, which is
 * null while waiting, and the other methods check it first. Idle lines are dimmed piece by piece
 * as they scroll into view, with dimmed_ remembering which are done.
 */
#include "ui/overlays/preview_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/editor/code_editor.h"
#include "ui/editor/entry_gutter.h"
#include "ui/look/icons.h"
#include "ui/overlays/focus_trap.h"
#include "ui/state/i18n.h"
#include "ui/widgets/switch.h"

namespace zun::ui {
namespace {

// The gap between the card and the window's edges: a window of 1000 by 700 gets a card of 940 by
// 640.
constexpr int kMargin = 30;

}  // namespace

// The 600 given to the base is just a starting width; place() sets the real size on opening and on
// each resize while visible.
PreviewBox::PreviewBox(AppState& state, QWidget* parent)
    : Overlay(600, parent),
      state_(state),
      title_(new QLabel(card_)),
      summary_(new QLabel(card_)),
      diffSwitch_(new Switch(card_)),
      diffLabel_(new QLabel(card_)),
      check_(new QPushButton(card_)),
      closeButton_(new QPushButton(card_)),
      editor_(new CodeEditor(card_)) {
  setObjectName(QStringLiteral("previewBox"));
  title_->setObjectName(QStringLiteral("dialogTitle"));
  summary_->setObjectName(QStringLiteral("previewSummary"));
  diffSwitch_->setObjectName(QStringLiteral("previewDiffSwitch"));
  diffSwitch_->setCheckable(true);
  diffSwitch_->setFocusPolicy(Qt::StrongFocus);
  check_->setObjectName(QStringLiteral("previewCheckName"));
  check_->setCursor(Qt::PointingHandCursor);
  closeButton_->setObjectName(QStringLiteral("boxClose"));
  closeButton_->setFixedSize(16, 16);
  closeButton_->setCursor(Qt::PointingHandCursor);
  closeButton_->setFlat(true);
  editor_->setObjectName(QStringLiteral("previewEditor"));
  editor_->setReadOnly(true);
  editor_->setWrapMode(QsciScintilla::WrapNone);
  gutter_ = new EntryGutter(*editor_, card_);
  // This indicator style recolours the text itself, so lines can be dimmed without restyling them.
  // The number returned identifies it in later calls.
  dimIndicator_ = editor_->indicatorDefine(QsciScintilla::TextColorIndicator);
  // The reason of a dimmed line shows where the pointer rests.
  editor_->SendScintilla(QsciScintilla::SCI_SETMOUSEDWELLTIME, 300);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(15, 15, 15, 6);
  top->setSpacing(10);
  top->addWidget(title_);
  top->addStretch(1);
  top->addWidget(diffSwitch_);
  top->addWidget(diffLabel_);
  top->addSpacing(6);
  top->addWidget(check_);
  top->addWidget(closeButton_, 0, Qt::AlignTop);
  auto* about = new QHBoxLayout;
  about->setContentsMargins(15, 0, 15, 8);
  about->addWidget(summary_, 1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(gutter_);
  body->addWidget(editor_, 1);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 10);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addLayout(about);
  layout->addLayout(body, 1);

  new FocusTrap(this, [this] { close(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  connect(diffSwitch_, &QAbstractButton::toggled, this, [this] { showText(); });
  connect(check_, &QPushButton::clicked, this, &PreviewBox::checkName);
  connect(editor_, &CodeEditor::nameCheckRequested, &state_, &AppState::onOpenNameCheck);
  connect(editor_, &CodeEditor::textLoaded, this, &PreviewBox::dimVisibleLines);
  connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &PreviewBox::dimVisibleLines);
  connect(editor_, &QsciScintilla::SCN_DWELLSTART, this, [this](int position, int x, int y) {
    // Scintilla reports a negative position when the pointer is not over text.
    if (position < 0) return;
    const int line = int(editor_->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, position));
    // Scintilla counts lines from 0 and the preview's notes from 1.
    const QString note = lineNote(line + 1);
    if (!note.isEmpty()) {
      QToolTip::showText(editor_->viewport()->mapToGlobal(QPoint(x, y)), note, editor_);
    }
  });
  connect(editor_, &QsciScintilla::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
  retranslate();
}

void PreviewBox::openPreview() {
  open();
  // Must follow open(), which sizes the layer to the window and puts the card where other overlays
  // have theirs.
  place();
  // Dropped before the switch is reset: unchecking it runs showText(), which would otherwise put
  // the old text back.
  preview_.reset();
  gutter_->setPreview(nullptr);
  summary_->setText(zt("正在生成预览…"));
  diffSwitch_->setChecked(false);
  diffSwitch_->setEnabled(false);
  editor_->setText(QString());
  editor_->setFocus();
  // A reply is shown only if it belongs to the latest request and the box is still open, so a slow
  // one cannot replace a newer preview.
  const int asked = ++asked_;
  QPointer<PreviewBox> self(this);
  state_.onPreviewHosts([self, asked](std::shared_ptr<const HostsPreview> preview) {
    if (self && asked == self->asked_ && self->isOpen()) self->show(std::move(preview));
  });
}

// Takes a line number counted from 1. The diff view has no notes, because its lines do not match
// the numbering of the full text.
QString PreviewBox::lineNote(int line) const {
  if (!preview_ || diffSwitch_->isChecked()) return {};
  return preview_->idleNote(line);
}

// The card never goes below 300 by 200: a window 340 wide would leave 280, which is raised to 300.
void PreviewBox::place() {
  card_->setFixedWidth(std::max(300, width() - 2 * kMargin));
  card_->setFixedHeight(std::max(200, height() - 2 * kMargin));
  card_->move(kMargin, kMargin);
}

bool PreviewBox::eventFilter(QObject* watched, QEvent* event) {
  // The base goes first because it resizes the layer and moves the card to its own position;
  // place() then measures the new size and corrects that.
  const bool handled = Overlay::eventFilter(watched, event);
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return handled;
}

// Hides QWidget::show() by name inside this class; Overlay::open() still calls the QWidget one.
// The summary is written before the text is loaded.
void PreviewBox::show(std::shared_ptr<const HostsPreview> preview) {
  preview_ = std::move(preview);
  retranslate();
  showText();
  emit shown();
}

void PreviewBox::showText() {
  // The flags and the indicators belong to the text being replaced, so both are reset together.
  dimmed_.clear();
  editor_->clearIndicatorRange(0, 0, editor_->lines(), 0, dimIndicator_);
  if (!preview_ || !preview_->error.isEmpty()) {
    gutter_->setPreview(nullptr);
    editor_->setText(QString());
    return;
  }
  const bool diff = diffSwitch_->isChecked();
  // The gutter gets the preview only with the full text, whose lines it matches; the diff is shown
  // without it.
  gutter_->setPreview(diff ? nullptr : preview_);
  gutter_->setVisible(!diff);
  // A long text goes in over several events; its lines are dimmed once it is in.
  editor_->setText(diff ? preview_->diffText : preview_->text);
  // A text that is already in is dimmed now; otherwise textLoaded triggers it later.
  if (!editor_->isLoading()) dimVisibleLines();
}

// Only the lines on screen: indicators on every idle line of a long text would stall the window.
void PreviewBox::dimVisibleLines() {
  if (!preview_ || diffSwitch_->isChecked() || editor_->isLoading()) return;
  const int lines = editor_->lines();
  // showText() empties the flags, so the first call for a new text makes one per line, all unset.
  if (dimmed_.size() != static_cast<std::size_t>(lines)) dimmed_.assign(lines, false);
  // This counts display lines, which serve as document lines here because wrapping is off.
  const int first = int(editor_->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
  const int onScreen = int(editor_->SendScintilla(QsciScintilla::SCI_LINESONSCREEN)) + 2;
  editor_->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, dimIndicator_);
  for (int line = first; line < std::min(lines, first + onScreen); ++line) {
    // Lines dimmed earlier are skipped, so scrolling back over them costs little. The idle set
    // counts from 1.
    if (dimmed_[line] || !preview_->idle.contains(line + 1)) continue;
    dimmed_[line] = true;
    const long from = editor_->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long to = editor_->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    // Takes a start and a length, not an end; the line's end characters are left out.
    editor_->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, from, to - from);
  }
}

// Uses the name at the text cursor, in either view, and does nothing when there is none.
void PreviewBox::checkName() {
  if (!preview_ || !preview_->error.isEmpty()) return;
  const QString name =
      editor_->nameAtPosition(editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
  if (!name.isEmpty()) state_.onOpenNameCheck(name);
}

void PreviewBox::retranslate() {
  title_->setText(zt("预览"));
  diffLabel_->setText(zt("只看不同的行"));
  check_->setText(zt("检查此名称"));
  check_->setToolTip(zt("检查光标所在的名称为何生效或不生效"));
  closeButton_->setToolTip(zt("关闭"));
  if (!preview_) return;
  // A failed preview leaves the switch disabled, as openPreview() set it.
  if (!preview_->error.isEmpty()) {
    summary_->setText(preview_->error);
    return;
  }
  QString words;
  // A file that could not be read is reported first, since no comparison with it exists.
  if (!preview_->diffError.isEmpty()) {
    words = zt("无法读取hosts文件：%1").arg(preview_->diffError);
  } else if (preview_->same) {
    words = zt("与现在的hosts文件相同");
  } else {
    words = zt("与现在的hosts文件相比：+%1 −%2 行").arg(preview_->added).arg(preview_->removed);
  }
  if (!preview_->idle.isEmpty()) {
    words += QStringLiteral(" · ") + zt("%1 行不起作用").arg(preview_->idle.size());
  }
  summary_->setText(words);
  // Nothing to show behind the switch when no line differs or the file could not be read.
  diffSwitch_->setEnabled(preview_->added + preview_->removed > 0);
}

void PreviewBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  Overlay::changeEvent(event);
}

// Colours are pushed into the child widgets here because they keep their own and do not read
// palette_.
void PreviewBox::themeChanged() {
  editor_->setDarkTheme(palette_.dark);
  QColor dim = palette_.info;
  editor_->setIndicatorForegroundColor(dim, dimIndicator_);
  gutter_->setColors(palette_.info, palette_.tint(5), palette_.tint(8));
  diffSwitch_->setColors(palette_.accent, palette_.border);
  closeButton_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette_.info, 16, 2.0)));
}

}  // namespace zun::ui
