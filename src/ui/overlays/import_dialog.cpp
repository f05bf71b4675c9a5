/*
 * Takes a queue of files through preview and import, one at a time. openFiles() fills waiting_,
 * showNext() moves its head into current_ and starts preview(), and showAnswer() draws whatever
 * state answer_, failure_ and previewing_ describe. Importing or dismissing a file leads back to
 * showNext(), which closes the dialog once the queue is empty. Answers arrive through callbacks,
 * so previews are numbered with previewRun_, and an answer is used only if its number is still the
 * current one.
 */
#include "ui/overlays/import_dialog.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/overlays/import_row_delegate.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {
namespace {

constexpr int kListHeight = 210;

const QString kAppend = QStringLiteral("append");
const QString kReplace = QStringLiteral("replace");

// Why an element is skipped, in the interface's language; the command layer's own text for a
// reason this table does not know.
QString skipReason(const QString& reason) {
  // QT_TRANSLATE_NOOP leaves the source text as it is, so the reason can be compared with it and
  // translated only on a match. A reason worded differently from its entry here is shown
  // untranslated.
  static const char* const kReasons[] = {
      QT_TRANSLATE_NOOP("zun", "不是条目对象"), QT_TRANSLATE_NOOP("zun", "缺少名称"),
      QT_TRANSLATE_NOOP("zun", "名称不是文本"), QT_TRANSLATE_NOOP("zun", "缺少内容"),
      QT_TRANSLATE_NOOP("zun", "内容不是文本"),
  };
  for (const char* known : kReasons) {
    if (reason == QString::fromUtf8(known)) return zt(known);
  }
  return reason;
}

// A style sheet rule that selects by property is not evaluated again when the property changes,
// hence the unpolish and polish. An unset property reads as an empty string, so an empty tone on a
// fresh label returns early.
void setTone(QLabel* label, const char* tone) {
  if (label->property("tone").toString() == QLatin1String(tone)) return;
  label->setProperty("tone", QLatin1String(tone));
  label->style()->unpolish(label);
  label->style()->polish(label);
}

}  // namespace

ImportDialog::ImportDialog(AppState& state, QWidget* parent)
    : FormOverlay(parent),
      state_(state),
      file_(new QLabel(card_)),
      modeLabel_(new QLabel(card_)),
      append_(new QRadioButton(card_)),
      replace_(new QRadioButton(card_)),
      note_(new QLabel(card_)),
      summary_(new QLabel(card_)),
      rows_(new QListWidget(card_)),
      delegate_(new ImportRowDelegate(rows_)) {
  setObjectName(QStringLiteral("importDialog"));
  file_->setObjectName(QStringLiteral("importFile"));
  file_->setTextFormat(Qt::PlainText);
  append_->setObjectName(QStringLiteral("importAppend"));
  replace_->setObjectName(QStringLiteral("importReplace"));
  append_->setChecked(true);
  // In an exclusive group a switch either way toggles append_, so the one connection to it below
  // covers both buttons.
  auto* modes = new QButtonGroup(this);
  modes->addButton(append_);
  modes->addButton(replace_);
  note_->setObjectName(QStringLiteral("importNote"));
  note_->setWordWrap(true);
  summary_->setObjectName(QStringLiteral("importSummary"));
  summary_->setWordWrap(true);
  summary_->setTextFormat(Qt::PlainText);
  rows_->setObjectName(QStringLiteral("importRows"));
  rows_->setItemDelegate(delegate_);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  rows_->setUniformItemSizes(true);
  rows_->setMouseTracking(true);
  rows_->setFixedHeight(kListHeight);
  rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* choice = new QHBoxLayout;
  choice->setContentsMargins(0, 0, 0, 0);
  choice->setSpacing(24);
  choice->addWidget(modeLabel_);
  choice->addWidget(append_);
  choice->addWidget(replace_);
  choice->addStretch(1);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 0, 20, 10);
  body->setSpacing(10);
  body->addWidget(file_);
  body->addLayout(choice);
  body->addWidget(note_);
  body->addWidget(summary_);
  body->addWidget(rows_);
  setBody(body);
  confirm_->setObjectName(QStringLiteral("importConfirm"));
  cancel_->setObjectName(QStringLiteral("importCancel"));

  // Switching the mode previews the file again in the new mode.
  connect(append_, &QRadioButton::toggled, this, [this](bool) {
    if (isVisible() && !current_.isEmpty()) preview();
    retranslateForm();
  });
  retranslate();
  updateButtons();
}

// Files given while one is shown join the queue without disturbing it: at file 1 of 3, two more
// make it 1 of 5. Otherwise the count starts again from the new list.
void ImportDialog::openFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (isVisible() && !current_.isEmpty()) {
    waiting_.append(paths);
    total_ += int(paths.size());
    retranslateForm();
    return;
  }
  waiting_ = paths;
  position_ = 0;
  total_ = int(paths.size());
  showNext();
}

void ImportDialog::onSetVisible(bool visible) {
  if (visible) {
    open();
    return;
  }
  current_.clear();
  waiting_.clear();
  // Makes the answer to a preview still under way out of date, so it cannot fill the closed
  // dialog.
  ++previewRun_;
  previewing_ = false;
  // Comes after current_ is cleared, so the update of the buttons inside it finds no file and
  // leaves confirm disabled.
  setBusy(false);
  close();
}

void ImportDialog::showNext() {
  if (waiting_.isEmpty()) {
    onSetVisible(false);
    return;
  }
  current_ = waiting_.takeFirst();
  ++position_;
  // Each file starts as an append, the mode that never replaces a stored entry.
  {
    // Without the blocker, going back from replace would emit toggled and start a preview of its
    // own besides the one below.
    const QSignalBlocker block(append_);
    append_->setChecked(true);
  }
  preview();
  retranslateForm();
  if (!isVisible()) open();
  append_->setFocus();
}

QString ImportDialog::mode() const {
  return replace_->isChecked() ? kReplace : kAppend;
}

// The state is reset before the request goes out, so the dialog shows that it is reading and
// confirm is disabled until the answer comes. If the mode is switched during run 4, run 5 begins
// and the answer to run 4 is dropped. The QPointer covers a dialog destroyed in the meantime.
void ImportDialog::preview() {
  const int run = ++previewRun_;
  previewing_ = true;
  failure_.clear();
  answer_ = ImportAnswer{};
  rows_->clear();
  showAnswer();
  QPointer<ImportDialog> self(this);
  state_.onPreviewImport(current_, mode(), [self, run](const ImportAnswer& answer) {
    // An answer for another file or mode than the one shown now is old news.
    if (!self || run != self->previewRun_) return;
    self->previewing_ = false;
    self->answer_ = answer;
    self->showAnswer();
  });
}

// The order of the cases matters: a preview under way hides older results, and a failed import is
// reported only over a preview that succeeded. The rows of that preview stay listed beneath the
// failure. With 0 added, 0 replaced and 3 skipped the summary turns to the warning tone, the same
// case in which formComplete() refuses the import.
void ImportDialog::showAnswer() {
  rows_->clear();
  if (previewing_) {
    setSummary(zt("正在读取文件…"), "info");
  } else if (!answer_.ok) {
    setSummary(zt("无法导入：") + answer_.error, "danger");
  } else if (!failure_.isEmpty()) {
    setSummary(zt("导入失败：") + failure_, "danger");
  } else {
    setSummary(zt("将新增 %1 个，替换 %2 个，跳过 %3 个")
                   .arg(answer_.added)
                   .arg(answer_.replaced)
                   .arg(answer_.skipped),
               answer_.added + answer_.replaced > 0 ? "" : "warning");
  }
  rows_->setUpdatesEnabled(false);
  for (const ImportRow& row : answer_.rows) {
    QString detail;
    QString sentence;
    const QString name = row.name.isEmpty() ? zt("（无名称）") : row.name;
    if (row.action == QLatin1String("add")) {
      sentence = zt("新增“%1”").arg(name);
    } else if (row.action == QLatin1String("replace")) {
      detail = zt("替换“%1”").arg(row.replaces);
      // Both names are filled in by one arg() call, so a "%2" inside the first name is not taken
      // for a placeholder.
      sentence = zt("“%1”替换“%2”").arg(name, row.replaces);
    } else {
      detail = skipReason(row.reason);
      sentence = zt("跳过“%1”：%2").arg(name, detail);
    }
    // Constructed with the list as parent, the item adds itself to it. Its text is the whole
    // sentence, while the roles carry the parts separately.
    auto* item = new QListWidgetItem(sentence, rows_);
    item->setData(ActionRole, row.action);
    item->setData(NameRole, name);
    item->setData(DetailRole, detail);
    item->setToolTip(sentence);
  }
  rows_->setUpdatesEnabled(true);
  updateButtons();
}

void ImportDialog::setSummary(const QString& text, const char* tone) {
  summary_->setText(text);
  setTone(summary_, tone);
}

// A failed import leaves answer_ as it was, so confirm is offered again and the same file can be
// retried.
bool ImportDialog::formComplete() const {
  return !current_.isEmpty() && !previewing_ && answer_.ok && answer_.added + answer_.replaced > 0;
}

// The mode buttons are disabled during the import, since switching would start a preview of the
// file being imported. On the answer the busy state and the buttons are restored before
// showNext(), which puts the focus on append_ and needs it enabled.
void ImportDialog::confirm() {
  setBusy(true);
  append_->setEnabled(false);
  replace_->setEnabled(false);
  QPointer<ImportDialog> self(this);
  state_.onImportEntries(current_, mode(), [self](const ImportAnswer& answer) {
    if (!self) return;
    self->setBusy(false);
    self->append_->setEnabled(true);
    self->replace_->setEnabled(true);
    if (!answer.ok) {
      self->failure_ = answer.error;
      self->showAnswer();
      return;
    }
    self->showNext();
  });
}

void ImportDialog::dismiss() {
  ++previewRun_;
  previewing_ = false;
  showNext();
}

// Also called when the queue or the mode changes, since the file's position, the note and the
// cancel button's text depend on them. The second of three files reads as 2 of 3; a single file
// shows its name alone.
void ImportDialog::retranslateForm() {
  heading_->setText(zt("导入配置"));
  const QString name = QFileInfo(current_).fileName();
  file_->setText(total_ > 1
                     ? zt("文件：%1（第 %2 个，共 %3 个）").arg(name).arg(position_).arg(total_)
                     : zt("文件：%1").arg(name));
  file_->setToolTip(current_);
  modeLabel_->setText(zt("导入方式："));
  append_->setText(zt("追加"));
  replace_->setText(zt("替换"));
  note_->setText(
      replace_->isChecked()
          ? zt("替换同一 id 或同名的条目，保留其位置和开关，其余的新增；不删除任何条目。")
          : zt("每个条目都作为新条目加入，重名的加上序号；不删除任何条目。"));
  confirm_->setText(zt("导入"));
  // With more files to come, cancelling skips this one.
  cancel_->setText(waiting_.isEmpty() ? zt("取消") : zt("跳过此文件"));
  // The summary and rows hold translated sentences, so they are built again from answer_.
  if (!current_.isEmpty() && !previewing_) showAnswer();
}

void ImportDialog::themeChanged() {
  // The delegate keeps a palette of its own, so it is given the new one before the rows are
  // repainted.
  delegate_->setPalette(palette_);
  rows_->viewport()->update();
}

}  // namespace zun::ui
