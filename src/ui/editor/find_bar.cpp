/*
 * Searches the editor's text for what the field holds and selects the match. Typing, the buttons
 * and the keys caught by eventFilter() all end in find(), which starts from the current selection,
 * wraps around once and shows a failure through setNoMatch(). No search position is kept besides
 * the selection, so moving the caret also moves where the next search starts. ASCII needles go
 * through findFolded() on Scintilla's buffer and others through Scintilla's own search; both leave
 * the match in Scintilla's target, from which it is selected.
 */
#include "ui/editor/find_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <algorithm>
#include <array>

#include "ui/editor/code_editor.h"
#include "ui/look/focus_ring.h"
#include "ui/look/icons.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

constexpr int kWidth = 340;
constexpr int kMargin = 12;

// ASCII letters lowered; every other byte, UTF-8 sequences included, as it is.
struct LowerTable {
  std::array<unsigned char, 256> byte{};
  constexpr LowerTable() {
    for (int c = 0; c < 256; ++c) {
      byte[static_cast<std::size_t>(c)] =
          static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
  }
  unsigned char operator()(char c) const { return byte[static_cast<unsigned char>(c)]; }
};
// Filled at compile time, so folding a byte costs one lookup.
constexpr LowerTable kLower;

// Folds only `text`: the needle must already be in lower case, or its capitals would never match.
bool sameFolded(const char* text, const char* needle, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (kLower(text[i]) != static_cast<unsigned char>(needle[i])) return false;
  }
  return true;
}

}  // namespace

// The first match of a lowered ASCII needle that lies within [from, to), ignoring the case of
// ASCII letters, or -1. With `to` below `from`, the last match within [to, from) instead. Bytes of
// UTF-8 sequences are never ASCII, so no match can start or end inside a character. Horspool's
// skips make a long needle cheaper than a short one: "host-12345." looks at about one byte in ten.
long findFolded(const char* text, long from, long to, const QByteArray& lowered) {
  // Must be at least 1, as the needle's last or first byte is read below; find() returns early on
  // an empty field.
  const long m = lowered.size();
  const char* needle = lowered.constData();
  std::array<long, 256> skip;
  // A byte that does not occur in the needle lets the window jump its whole length.
  skip.fill(m);
  if (from <= to) {
    if (to - from < m) return -1;
    // The last byte is left out, so no skip is 0 and the loop always advances; of a repeated byte
    // the rightmost place wins, the shortest skip. For "ab." the skips are a 2, b 1 and 3 for
    // others: in "xxab." the window at 0 ends on 'a', moves by 2 and matches at 2.
    for (long i = 0; i + 1 < m; ++i) skip[static_cast<unsigned char>(needle[i])] = m - 1 - i;
    const auto last = static_cast<unsigned char>(needle[m - 1]);
    for (long at = from; at <= to - m;) {
      const unsigned char c = kLower(text[at + m - 1]);
      if (c == last && sameFolded(text + at, needle, static_cast<std::size_t>(m - 1))) return at;
      at += skip[c];
    }
    return -1;
  }
  if (from - to < m) return -1;
  // The mirror image: the window moves left and is judged by its first byte, which is left out
  // here. Counting down lets the leftmost place of a repeated byte win, again the shortest skip.
  for (long i = m - 1; i >= 1; --i) skip[static_cast<unsigned char>(needle[i])] = i;
  const auto first = static_cast<unsigned char>(needle[0]);
  // Starts with the window's end at `from`, so a match may touch `from` but not reach past it.
  for (long at = from - m; at >= to;) {
    const unsigned char c = kLower(text[at]);
    if (c == first && sameFolded(text + at + 1, needle + 1, static_cast<std::size_t>(m - 1))) {
      return at;
    }
    at -= skip[c];
  }
  return -1;
}

namespace {

QToolButton* toolButton(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  // Tab reaches it from the field; a click leaves the keys in the field.
  button->setFocusPolicy(Qt::TabFocus);
  FocusRingPainter::attach(button);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize(QSize(14, 14));
  return button;
}

}  // namespace

FindBar::FindBar(CodeEditor* editor)
    : QFrame(editor),
      editor_(editor),
      field_(new QLineEdit(this)),
      status_(new QLabel(this)),
      previous_(toolButton(this, "findPrevious")),
      next_(toolButton(this, "findNext")),
      close_(toolButton(this, "findClose")) {
  setObjectName(QStringLiteral("findBar"));
  setAttribute(Qt::WA_StyledBackground);
  field_->setObjectName(QStringLiteral("findField"));
  status_->setObjectName(QStringLiteral("findStatus"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 6, 6, 6);
  layout->setSpacing(4);
  layout->addWidget(field_, 1);
  layout->addWidget(status_);
  layout->addWidget(previous_);
  layout->addWidget(next_);
  layout->addWidget(close_);
  status_->hide();

  // textEdited fires only for the user's typing, so the setText() in open() does not start a
  // search. Searching from the selection's start lets a match grow in place as letters are added.
  connect(field_, &QLineEdit::textEdited, this, [this] { find(From::SelectionStart); });
  connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
  connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
  connect(close_, &QToolButton::clicked, this, &FindBar::close);
  field_->installEventFilter(this);
  // The editor is watched for resizes, and for F3 and Escape while it has the keys.
  editor_->installEventFilter(this);
  hide();
  retranslate();
}

void FindBar::open() {
  // A selection within one line is what the user wants to find.
  const QString selected = editor_->selectedText();
  // Any other selection leaves the field's last search text in place.
  if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')) && selected.size() <= 200) {
    field_->setText(selected);
  }
  // Resizes are ignored while the bar is hidden, so its position may be out of date by now.
  place();
  show();
  raise();
  field_->setFocus(Qt::ShortcutFocusReason);
  // The first key typed then replaces the old text.
  field_->selectAll();
  setNoMatch(false);
}

void FindBar::close() {
  hide();
  setNoMatch(false);
  editor_->setFocus(Qt::OtherFocusReason);
}

bool FindBar::findNext() {
  return find(From::SelectionEnd);
}

bool FindBar::findPrevious() {
  return find(From::Backward);
}

bool FindBar::find(From from) {
  const QByteArray needle = field_->text().toUtf8();
  if (needle.isEmpty()) {
    setNoMatch(false);
    return false;
  }
  auto send = [this](unsigned int message, long a = 0, long b = 0) {
    return editor_->SendScintilla(message, static_cast<unsigned long>(a), b);
  };
  const long length = send(QsciScintillaBase::SCI_GETLENGTH);
  const long start = send(QsciScintillaBase::SCI_GETSELECTIONSTART);
  const long end = send(QsciScintillaBase::SCI_GETSELECTIONEND);
  // Scintilla's own search ignoring case folds every character it passes: a third of a second
  // through half a million lines. An ASCII text (nearly every search in a hosts file) is found
  // here instead, on the buffer read in place; other texts through Scintilla.
  const bool ascii = std::all_of(needle.begin(), needle.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const QByteArray lowered = needle.toLower();
  // Asking for this pointer makes Scintilla lay its text out in one piece. It holds only until the
  // text changes; the searches below just read the text and set the target.
  const char* text = ascii ? static_cast<const char*>(editor_->SendScintillaPtrResult(
                                 QsciScintillaBase::SCI_GETCHARACTERPOINTER))
                           : nullptr;
  auto search = [&](long begin, long stop) -> long {
    if (text) {
      const long at = findFolded(text, begin, stop, lowered);
      // Sets the target as Scintilla's own search would, so the code after the switch can read the
      // match's end the same way for both.
      if (at >= 0) send(QsciScintillaBase::SCI_SETTARGETRANGE, at, at + long(needle.size()));
      return at;
    }
    // Without SCFIND_MATCHCASE Scintilla ignores case.
    send(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0);
    send(QsciScintillaBase::SCI_SETTARGETRANGE, begin, stop);
    return editor_->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                  static_cast<unsigned long>(needle.size()), needle.constData());
  };
  long found = -1;
  switch (from) {
    case From::SelectionStart:
      found = search(start, length);
      // The second range reaches one needle length past the start, to catch a match that begins
      // before the selection and runs into it. With start 10 and a needle of 4 bytes it ends at
      // 14, so a match at 8 to 12 is found.
      if (found < 0) found = search(0, std::min(length, start + long(needle.size())));
      break;
    case From::SelectionEnd:
      found = search(end, length);
      // The range includes the selection itself, so when the selected match is the only one it is
      // found again and does not count as a failure.
      if (found < 0) found = search(0, std::min(length, end));
      break;
    case From::Backward:
      // A target that ends before it starts is searched backwards.
      found = search(start, 0);
      // Runs from the end of the text back to the selection's start, so here too a sole match is
      // found again.
      if (found < 0) found = search(length, start);
      break;
  }
  setNoMatch(found < 0);
  if (found < 0) return false;
  // Read back instead of computed, because ignoring case outside ASCII can match text of another
  // byte length than the needle.
  const long foundEnd = send(QsciScintillaBase::SCI_GETTARGETEND);
  const long line = send(QsciScintillaBase::SCI_LINEFROMPOSITION, found);
  // Opens any fold that hides the line before the match is selected in it.
  send(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, line);
  // Caret at the end, as a forward search leaves it; the view follows it.
  send(QsciScintillaBase::SCI_SETSEL, found, foundEnd);
  return true;
}

void FindBar::setNoMatch(bool noMatch) {
  noMatch_ = noMatch;
  status_->setVisible(noMatch);
  // The style sheet picks the border by this property, and Qt looks at it again only when the
  // widget is polished anew. That is done just when the state changes, not on each key.
  if (field_->property("noMatch").toBool() != noMatch) {
    field_->setProperty("noMatch", noMatch);
    field_->style()->unpolish(field_);
    field_->style()->polish(field_);
  }
}

void FindBar::place() {
  // An editor 1000 wide gives the full 340, one 200 wide gives 176. Below 184 the bar stays at 160
  // and the left margin shrinks instead.
  const int width = std::min(kWidth, std::max(160, editor_->width() - 2 * kMargin));
  setGeometry(editor_->width() - width - kMargin, 8, width, sizeHint().height());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  // The resize is not consumed: it goes on to the base class and then to the editor.
  if (watched == editor_ && event->type() == QEvent::Resize && isVisible()) place();
  if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  if (watched == field_) {
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        shift ? findPrevious() : findNext();
        return true;
      case Qt::Key_Escape:
        close();
        return true;
      default:
        break;
    }
  }
  // Works from the field and from the editor, even with the bar hidden, as long as the field holds
  // text.
  if (key->key() == Qt::Key_F3 && !field_->text().isEmpty()) {
    shift ? findPrevious() : findNext();
    return true;
  }
  // With the bar hidden, Escape passes through to the editor.
  if (watched == editor_ && key->key() == Qt::Key_Escape && isVisible()) {
    close();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void FindBar::setTheme(const Palette& palette) {
  palette_ = palette;
  setStyleSheet(QStringLiteral("#findBar { background: %1; border: 1px solid %2; border-radius: "
                               "6px; }"
                               "#findBar QLineEdit { padding: 3px 8px; min-height: 18px; }"
                               "#findBar QLineEdit[noMatch=\"true\"] { border-color: %3; }"
                               "#findStatus { color: %3; font-size: 12px; padding: 0 2px; }"
                               "#findBar QToolButton { border: none; border-radius: 4px; "
                               "padding: 3px; }"
                               "#findBar QToolButton:hover { background: %4; }")
                    .arg(palette.background.name(), palette.border.name(), palette.danger.name(),
                         palette.tint(9).name()));
  // The icons are pixmaps drawn in the theme's text colour, which a style sheet cannot recolour,
  // so they are made anew for each theme. The buttons have no icon until the first call.
  previous_->setIcon(QIcon(iconPixmap(QStringLiteral("chevron-up"), palette.text, 14, 2.0)));
  next_->setIcon(QIcon(iconPixmap(QStringLiteral("chevron-down"), palette.text, 14, 2.0)));
  close_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette.text, 14, 2.0)));
}

void FindBar::retranslate() {
  field_->setPlaceholderText(zt("查找"));
  // Set whether or not the label shows; setNoMatch() only switches its visibility.
  status_->setText(zt("无匹配"));
  previous_->setToolTip(zt("上一个") + QStringLiteral(" (Shift+Enter)"));
  next_->setToolTip(zt("下一个") + QStringLiteral(" (Enter)"));
  close_->setToolTip(zt("关闭") + QStringLiteral(" (Esc)"));
}

void FindBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QFrame::changeEvent(event);
}

}  // namespace zun::ui
