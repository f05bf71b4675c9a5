/*
 * Edits the address and refresh interval of a remote entry. load() fills the fields from the
 * entry's extra JSON, check() shows what is wrong with the address under its field, and members()
 * merges the fields back into a copy of that JSON. The seconds are kept as item data in the
 * interval list and the wording is derived from them, so a language change only rewrites the
 * texts.
 */
#include "ui/overlays/remote_fields.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "ui/look/fixed_colors.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {
namespace {

// One choice of the list: the seconds stored as item data, and the source text that intervalText()
// translates when it is asked.
struct Interval {
  int seconds;
  const char* text;
};

// What the interval list offers; a new entry starts at a day.
constexpr std::array<Interval, 7> kIntervals{{{0, QT_TRANSLATE_NOOP("zun", "仅手动刷新")},
                                              {60, QT_TRANSLATE_NOOP("zun", "每分钟")},
                                              {300, QT_TRANSLATE_NOOP("zun", "每5分钟")},
                                              {900, QT_TRANSLATE_NOOP("zun", "每15分钟")},
                                              {3600, QT_TRANSLATE_NOOP("zun", "每小时")},
                                              {86400, QT_TRANSLATE_NOOP("zun", "每天")},
                                              {604800, QT_TRANSLATE_NOOP("zun", "每7天")}}};
constexpr int kNewEntrySeconds = 86400;

// Only an exact match gets a listed wording: 3600 finds the hourly text, while 7200 is not in the
// table and falls through to the count of seconds.
QString intervalText(int seconds) {
  for (const Interval& interval : kIntervals) {
    if (interval.seconds == seconds) return zt(interval.text);
  }
  return zt("每%1秒").arg(seconds);
}

}  // namespace

QString remoteUrlProblem(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return zt("请输入网址");
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                         scheme != QLatin1String("file"))) {
    return zt("只支持以 http://、https:// 或 file:// 开头的网址");
  }
  if (scheme == QLatin1String("file") ? url.path().isEmpty() : url.host().isEmpty()) {
    return zt("网址不完整");
  }
  return {};
}

RemoteFields::RemoteFields(QWidget* parent)
    : QWidget(parent),
      urlLabel_(formLabel(this)),
      url_(new QLineEdit(this)),
      error_(new QLabel(this)),
      intervalLabel_(formLabel(this)),
      interval_(comboBox(this)) {
  setObjectName(QStringLiteral("remoteFields"));
  urlLabel_->setTextFormat(Qt::RichText);
  url_->setObjectName(QStringLiteral("remoteUrlField"));
  url_->setClearButtonEnabled(true);
  reachFieldButtons(url_);
  error_->setObjectName(QStringLiteral("remoteUrlError"));
  error_->setWordWrap(true);
  error_->hide();
  // Added without text: the retranslate() at the end of the constructor writes it from the
  // seconds.
  for (const Interval& interval : kIntervals) interval_->addItem(QString(), interval.seconds);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(formRow(urlLabel_, url_));
  auto* errorRow = new QHBoxLayout;
  errorRow->setContentsMargins(100, 4, 0, 0);
  errorRow->addWidget(error_);
  layout->addLayout(errorRow);
  layout->addSpacing(18);
  layout->addLayout(formRow(intervalLabel_, interval_));

  // textChanged also fires when load() puts in a different address, so changed() is not a sign of
  // typing alone.
  connect(url_, &QLineEdit::textChanged, this, [this] {
    error_->hide();
    emit changed();
  });
  connect(url_, &QLineEdit::returnPressed, this, &RemoteFields::submitted);
  retranslate();
}

// Items beyond the fixed table were added by an earlier load; they are removed first, so one
// entry's odd interval is not offered for the next.
void RemoteFields::load(const EntryItem& row) {
  url_->setText(extraText(row, "url"));
  error_->hide();
  while (interval_->count() > int(kIntervals.size())) interval_->removeItem(interval_->count() - 1);
  int seconds = kNewEntrySeconds;
  if (row.extra && row.extra->is_object()) {
    const auto it = row.extra->find("refreshSeconds");
    if (const auto stored = it != row.extra->end() ? number_value(*it) : std::nullopt) {
      // Anything below 1 becomes 0, the manual choice. The cap comes before the cast so that the
      // value fits an int: 0.5 gives 0, 90.7 gives 90 and 5e12 gives 1000000000.
      seconds = *stored >= 1 ? static_cast<int>(std::min(*stored, 1e9)) : 0;
    }
  }
  // An interval set elsewhere (zunctl, an edited file) is offered as it is.
  int index = interval_->findData(seconds);
  if (index < 0) {
    interval_->addItem(intervalText(seconds), seconds);
    index = interval_->count() - 1;
  }
  interval_->setCurrentIndex(index);
}

bool RemoteFields::check() {
  const QString problem = remoteUrlProblem(url_->text());
  error_->setText(problem);
  error_->setVisible(!problem.isEmpty());
  return problem.isEmpty();
}

bool RemoteFields::isFilled() const {
  return !url_->text().trimmed().isEmpty();
}

QString RemoteFields::url() const {
  return url_->text().trimmed();
}

int RemoteFields::refreshSeconds() const {
  return interval_->currentData().toInt();
}

std::shared_ptr<const Json> RemoteFields::members(const EntryItem& row) const {
  // Works on a copy, so members this block does not know survive; an extra that is missing or not
  // an object starts as an empty one.
  Json extra = row.extra && row.extra->is_object() ? *row.extra : Json::object();
  const std::string address = url().toStdString();
  if (extraText(row, "url").toStdString() != address) {
    for (const char* key : {"lastRefresh", "lastError", "etag", "lastModified"}) extra.erase(key);
  }
  extra["url"] = address;
  extra["refreshSeconds"] = refreshSeconds();
  return std::make_shared<const Json>(std::move(extra));
}

void RemoteFields::retranslate() {
  urlLabel_->setText(requiredLabel(zt("网址")));
  url_->setPlaceholderText(zt("http://、https:// 或 file:// 开头的hosts列表网址"));
  intervalLabel_->setText(zt("刷新间隔") + QLatin1Char(':'));
  for (int i = 0; i < interval_->count(); ++i) {
    interval_->setItemText(i, intervalText(interval_->itemData(i).toInt()));
  }
  // The message is found again by running the check in the new language. isHidden() looks at the
  // label's own flag, so an error inside a dialog that is not on screen is translated too.
  if (!error_->isHidden()) error_->setText(remoteUrlProblem(url_->text()));
  nameByLabel(url_, urlLabel_);
  nameByLabel(interval_, intervalLabel_);
}

}  // namespace zun::ui
