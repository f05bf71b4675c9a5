#include "ui/list/entry_filter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ui/look/icons.h"
#include "ui/state/app_state.h"
#include "ui/state/i18n.h"

namespace zun::ui {

std::string foldCase(QStringView text) {
  std::string folded(static_cast<std::size_t>(text.size()), '\0');
  const QChar* units = text.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = units[i].unicode();
    if (c >= 0x80) return text.toString().toCaseFolded().toStdString();
    folded[static_cast<std::size_t>(i)] =
        static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return folded;
}

std::string foldCase(std::string utf8) {
  for (char& byte : utf8) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x80) {
      return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
          .toCaseFolded()
          .toStdString();
    }
    if (c >= 'A' && c <= 'Z') byte = static_cast<char>(c + ('a' - 'A'));
  }
  return utf8;
}

qsizetype countFolded(const std::string& text, const std::string& needle) {
  const auto m = static_cast<qsizetype>(needle.size());
  const auto n = static_cast<qsizetype>(text.size());
  if (m == 0 || n < m) return 0;
  const char* data = text.data();
  const char* pattern = needle.data();
  qsizetype count = 0;
  qsizetype free = 0;  // where the next match may start: matches do not overlap
  qsizetype at = 0;
  // One pass over the text, whatever the number of matches: a block list matches on every line,
  // and a search started afresh after each match would pay its set-up half a million times.
#if defined(__SSE2__)
  // Sixteen places at a time: those where both the first and the last byte match are compared
  // in full.
  const __m128i first = _mm_set1_epi8(pattern[0]);
  const __m128i last = _mm_set1_epi8(pattern[m - 1]);
  for (; at + m - 1 + 16 <= n; at += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + m - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last))));
    while (mask != 0) {
      const qsizetype place = at + std::countr_zero(mask);
      mask &= mask - 1;
      if (place >= free && (m <= 2 || std::memcmp(data + place + 1, pattern + 1,
                                                  static_cast<std::size_t>(m - 2)) == 0)) {
        ++count;
        free = place + m;
      }
    }
  }
#endif
  for (at = std::max(at, free); at <= n - m;) {
    if (std::memcmp(data + at, pattern, static_cast<std::size_t>(m)) == 0) {
      ++count;
      at += m;
    } else {
      ++at;
    }
  }
  return count;
}

// The entries' folded texts, made on the counting thread and kept for the next question: a
// content folds once, however many keys are typed into the field.
struct EntryFilter::Corpus {
  struct Folded {
    QString source;  // shares the text it was made from, so the text cannot change under it
    quint64 editVersion = 0;
    bool fromEditor = false;
    std::string text;
  };
  struct Entry {
    QString id;
    QString name;
    QString content;
    std::function<std::string()> editorText;  // set when the newest text is the editor's
    quint64 editVersion = 0;
  };

  const std::string& folded(const Entry& entry) {
    Folded& slot = byId[entry.id];
    const bool fresh = entry.editorText
                           ? slot.fromEditor && slot.editVersion == entry.editVersion
                           : !slot.fromEditor &&
                                 slot.source.constData() == entry.content.constData() &&
                                 slot.source.size() == entry.content.size();
    if (!fresh) {
      slot.fromEditor = bool(entry.editorText);
      slot.editVersion = entry.editVersion;
      slot.source = entry.editorText ? QString() : entry.content;
      slot.text = entry.editorText ? foldCase(entry.editorText()) : foldCase(entry.content);
    }
    return slot.text;
  }

  // Keeps only the texts of the entries listed now.
  void keep(const std::vector<Entry>& entries) {
    QSet<QString> ids;
    for (const Entry& entry : entries) ids.insert(entry.id);
    for (auto it = byId.begin(); it != byId.end();) {
      it = ids.contains(it.key()) ? std::next(it) : byId.erase(it);
    }
  }

  std::mutex mutex;
  QHash<QString, Folded> byId;
};

EntryFilter::EntryFilter(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      field_(new QLineEdit(this)),
      corpus_(std::make_shared<Corpus>()),
      latest_(std::make_shared<std::atomic<quint64>>(0)) {
  setObjectName(QStringLiteral("entryFilter"));
  field_->setObjectName(QStringLiteral("entryFilterField"));
  field_->setClearButtonEnabled(false);
  field_->installEventFilter(this);
  pool_.setMaxThreadCount(1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 6);
  layout->addWidget(field_);
  hide();

  connect(field_, &QLineEdit::textChanged, this, &EntryFilter::ask);
  connect(field_, &QLineEdit::returnPressed, this, &EntryFilter::accepted);
  connect(&state_, &AppState::treeDataChanged, this, [this] {
    if (!isHidden()) ask();
  });
  retranslate();
}

EntryFilter::~EntryFilter() {
  // Questions still waiting are dropped; one being answered finishes on its own.
  latest_->store(~quint64(0));
  pool_.clear();
}

void EntryFilter::open() {
  if (isHidden()) {
    QWidget* focus = QApplication::focusWidget();
    returnFocus_ = focus && focus != field_ ? focus : nullptr;
    show();
    // The texts fold now, before the first key is typed.
    ask();
  }
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

void EntryFilter::close() {
  const bool hadFocus = field_->hasFocus();
  hide();
  field_->clear();
  // The folded copies are as large as the texts; the next opening folds them again.
  pool_.start([corpus = corpus_] {
    std::lock_guard lock(corpus->mutex);
    corpus->byId.clear();
  });
  if (hadFocus && returnFocus_) returnFocus_->setFocus(Qt::OtherFocusReason);
  returnFocus_.clear();
}

bool EntryFilter::shows(const QString& id) const {
  return shownNeedle_.isEmpty() || shown_.contains(id);
}

QString EntryFilter::note(const QString& id) const {
  const int count = matches(id);
  if (shownNeedle_.isEmpty() || count == 0) return QString();
  return count == 1 ? zt("1 处匹配") : zt("%1 处匹配").arg(count);
}

void EntryFilter::contentEdited() {
  ++editVersion_;
  if (isHidden() || field_->text().isEmpty()) return;
  // Counted again once the typing pauses; each count reads the whole text.
  static constexpr int kPauseMs = 300;
  QTimer::singleShot(kPauseMs, this, [this, version = editVersion_] {
    if (version == editVersion_ && !isHidden()) ask();
  });
}

void EntryFilter::ask() {
  const QString needle = field_->text();
  const quint64 generation = ++generation_;
  latest_->store(generation);
  askedNeedle_ = needle;
  if (needle.isEmpty() && !shownNeedle_.isEmpty()) {
    takeAnswer(generation, needle, {}, {});
  }
  // Closed: nothing to count or fold.
  if (isHidden()) return;
  // The list as it stands; the entry typed into is read from the editor on the counting thread.
  std::vector<Corpus::Entry> entries;
  for (const EntryItem& item : state_.listedEntries()) {
    Corpus::Entry entry{item.id, item.name, item.content, {}, editVersion_};
    if (state_.editorHolds(item.id)) entry.editorText = state_.contentReader(item);
    entries.push_back(std::move(entry));
  }
  pending_ = !needle.isEmpty();
  auto guard = std::make_shared<QPointer<EntryFilter>>(this);
  pool_.start([guard, generation, needle, entries = std::move(entries), corpus = corpus_,
               latest = latest_] {
    if (latest->load() != generation) return;
    const std::string folded = foldCase(QStringView(needle));
    QSet<QString> shown;
    QHash<QString, int> counts;
    {
      std::lock_guard lock(corpus->mutex);
      corpus->keep(entries);
      for (const Corpus::Entry& entry : entries) {
        // A newer question makes this one void; its texts stay folded for it.
        const std::string& text = corpus->folded(entry);
        if (needle.isEmpty() || latest->load() != generation) continue;
        const auto count = static_cast<int>(countFolded(text, folded));
        if (count > 0) counts.insert(entry.id, count);
        if (count > 0 || entry.name.contains(needle, Qt::CaseInsensitive)) shown.insert(entry.id);
      }
    }
    if (needle.isEmpty() || latest->load() != generation) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, generation, needle, shown = std::move(shown), counts = std::move(counts)] {
          if (EntryFilter* self = guard->data()) {
            self->takeAnswer(generation, needle, std::move(shown), std::move(counts));
          }
        },
        Qt::QueuedConnection);
  });
}

void EntryFilter::takeAnswer(quint64 generation, const QString& needle, QSet<QString> shown,
                             QHash<QString, int> counts) {
  if (generation != generation_) return;
  pending_ = false;
  shownNeedle_ = needle;
  shown_ = std::move(shown);
  counts_ = std::move(counts);
  emit resultsChanged();
}

bool EntryFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void EntryFilter::setTheme(const Palette& palette) {
  field_->addAction(QIcon(iconPixmap(QStringLiteral("search"), palette.info, 14, 2.0)),
                    QLineEdit::LeadingPosition);
  // One glyph, however often the theme changes.
  const auto glyphs = field_->actions();
  for (qsizetype i = 0; i + 1 < glyphs.size(); ++i) {
    field_->removeAction(glyphs[i]);
    delete glyphs[i];
  }
}

void EntryFilter::retranslate() {
  field_->setPlaceholderText(zt("筛选配置（名称或内容）"));
}

void EntryFilter::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    retranslate();
    emit resultsChanged();
  }
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
