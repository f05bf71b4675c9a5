/*
 * Shows the state of the selected remote entry and builds the marks for its list row.
 * RemoteBar::refresh() is the one path from AppState to the widgets: the constructor, three state
 * signals and retranslate() all run it, and it reads everything anew. It also sets id_, which a
 * click on the refresh button uses later. The bar shows one note at a time, while remoteRowMarks()
 * can return several marks for the same entry.
 */
#include "ui/editor/remote_bar.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/look/icons.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

constexpr int kRowHeight = 32;

// Style sheet rules that select on a property are matched when a widget is polished, so a new tone
// shows only after unpolish and polish. An unchanged tone returns early and spares that work.
void setTone(QLabel* label, const char* tone) {
  if (label->property("tone").toString() == QLatin1String(tone)) return;
  label->setProperty("tone", QLatin1String(tone));
  label->style()->unpolish(label);
  label->style()->polish(label);
}

}  // namespace

FittedLabel::FittedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  // Ignored keeps the text's width out of the layout, so a long URL is cut to the room there is
  // instead of widening the bar.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A server's error may contain markup; plain text shows it literally.
  setTextFormat(Qt::PlainText);
}

void FittedLabel::setFullText(const QString& text) {
  full_ = text;
  fit();
}

QSize FittedLabel::minimumSizeHint() const {
  return QSize(0, QLabel::minimumSizeHint().height());
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void FittedLabel::fit() {
  // The text may hold line breaks (a server's error); the bar shows one line.
  QString line = full_;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QString shown = fontMetrics().elidedText(line, mode_, std::max(0, contentsRect().width()));
  setText(shown);
  // Compared with the one-line form, so replaced line breaks alone bring up no tooltip; a cut text
  // keeps its breaks there.
  setToolTip(shown == line ? QString() : full_);
}

RemoteBar::RemoteBar(AppState& state, QWidget* parent)
    : InfoBar(QStringLiteral("remoteBar"), parent),
      state_(state),
      icon_(new QLabel(this)),
      url_(new FittedLabel(Qt::ElideMiddle, this)),
      time_(new QLabel(this)),
      error_(new FittedLabel(Qt::ElideRight, this)),
      refresh_(barButton()) {
  url_->setObjectName(QStringLiteral("remoteUrl"));
  url_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  time_->setObjectName(QStringLiteral("remoteTime"));
  error_->setObjectName(QStringLiteral("remoteNote"));
  icon_->setFixedSize(14, 14);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(10, 0, 10, 0);
  top->setSpacing(8);
  top->addWidget(icon_);
  top->addWidget(url_, 1);
  top->addSpacing(4);
  top->addWidget(time_);
  top->addSpacing(4);
  top->addWidget(refresh_);
  auto* topBox = new QWidget(this);
  topBox->setFixedHeight(kRowHeight);
  topBox->setLayout(top);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 1);
  layout->setSpacing(0);
  layout->addWidget(topBox);
  auto* note = new QHBoxLayout;
  // The left margin lines the note up with the URL: 10 of margin, 14 of icon and 8 of spacing make
  // 32.
  note->setContentsMargins(32, 0, 10, 8);
  note->addWidget(error_);
  layout->addLayout(note);

  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (!id_.isEmpty()) state_.onRefreshRemote(id_);
  });
  connect(&state_, &AppState::menuIdChanged, this, &RemoteBar::refresh);
  connect(&state_, &AppState::treeDataChanged, this, &RemoteBar::refresh);
  connect(&state_, &AppState::remoteStateChanged, this, &RemoteBar::refresh);
  refresh();
}

void RemoteBar::themed() {
  icon_->setPixmap(iconPixmap(QStringLiteral("globe"), barPalette().info, 14, devicePixelRatioF()));
}

void RemoteBar::retranslate() {
  refresh();
}

void RemoteBar::refresh() {
  const EntryItem* item = nullptr;
  if (state_.menuId() != AppState::ROOT_ID) {
    for (const EntryItem& entry : state_.treeData()) {
      if (entry.id == state_.menuId()) {
        item = &entry;
        break;
      }
    }
  }
  const bool shown = item && isRemoteItem(*item);
  setVisible(shown);
  if (!shown) {
    // Without an id, a click on the refresh button does nothing.
    id_.clear();
    return;
  }
  id_ = item->id;
  url_->setFullText(extraText(*item, "url"));
  // Empty for a missing or unreadable time, which then counts as not yet refreshed even if there
  // is an error.
  const QString last = localTimeText(extraText(*item, "lastRefresh"));
  const QString error = extraText(*item, "lastError");
  if (last.isEmpty()) {
    time_->setText(zt("尚未刷新"));
  } else if (error.isEmpty()) {
    time_->setText(zt("上次刷新：%1").arg(last));
  } else {
    // Kept after a failure too: the last time the server answered at all.
    time_->setText(zt("上次应答：%1").arg(last));
  }
  // An error takes precedence over an earlier address, and that over waiting text. The last branch
  // leaves the tone alone, since the empty label is hidden below.
  if (!error.isEmpty()) {
    setTone(error_, "danger");
    error_->setFullText(error);
  } else if (remoteTextFromEarlierAddress(*item)) {
    setTone(error_, "warning");
    error_->setFullText(zt("显示的是之前网址的内容，新网址应答后更新"));
  } else if (state_.remoteTextWaits(id_)) {
    setTone(error_, "warning");
    error_->setFullText(zt("新内容已保存，尚未写入hosts文件：下次保存或“立即刷新”时写入"));
  } else {
    error_->setFullText(QString());
  }
  error_->setVisible(!error_->fullText().isEmpty());
  const bool busy = state_.remoteRefreshAsked(id_);
  refresh_->setEnabled(!busy);
  refresh_->setText(busy ? zt("刷新中…") : zt("立即刷新"));
}

QList<RowMark> remoteRowMarks(const AppState& state, const EntryItem& item,
                              const Palette& palette) {
  QList<RowMark> marks;
  if (!isRemoteItem(item)) return marks;
  const QString error = extraText(item, "lastError");
  if (!error.isEmpty()) marks.append({QStringLiteral("error"), palette.danger, error});
  if (remoteTextFromEarlierAddress(item)) {
    marks.append(
        {QStringLiteral("clock"), palette.warning, zt("显示的是之前网址的内容，新网址应答后更新")});
  }
  if (state.remoteTextWaits(item.id)) {
    marks.append(
        {QStringLiteral("clock"), palette.warning,
         zt("新内容已保存，尚未写入hosts文件（需要系统密码）。下次保存或“立即刷新”时写入。")});
  }
  return marks;
}

QString localTimeText(const QString& rfc3339) {
  // The offset in the text is honoured: "2024-01-02T03:04:05Z" reads "2024-01-02 11:04" at UTC+8.
  const QDateTime time = QDateTime::fromString(rfc3339, Qt::ISODate);
  if (!time.isValid()) return {};
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace zun::ui
