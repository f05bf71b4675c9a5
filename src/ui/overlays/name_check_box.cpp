/*
 * Shows a report on one name, built from a JSON answer that arrives through a callback. check()
 * resets the state, opens the box with a waiting text and asks; the callback stores the answer or
 * the error and showAnswer() writes it out. showAnswer() works from the stored fields alone, so a
 * change of language can run it again. It also gathers the cache commands that the copy and
 * after-write buttons use.
 */
#include "ui/overlays/name_check_box.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/look/icons.h"
#include "ui/overlays/focus_trap.h"
#include "ui/state/advice_text.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {
namespace {

// A value of another type, null included, becomes an empty string, so callers can pass a missing
// field's default straight in.
QString qtext(const OrderedJson& value) {
  return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>())
                           : QString();
}

// A value that is not an array gives an empty list. An item that is not a string stays in the list
// as an empty string, so positions are kept.
QStringList texts(const OrderedJson& list) {
  QStringList out;
  if (list.is_array()) {
    for (const auto& item : list) out.append(qtext(item));
  }
  return out;
}

}  // namespace

NameCheckBox::NameCheckBox(AppState& state, QWidget* parent)
    : Overlay(560, parent),
      state_(state),
      title_(new QLabel(card_)),
      body_(new QLabel(card_)),
      closeButton_(new QPushButton(card_)),
      copy_(footerButton(card_, false)),
      setAfterWrite_(footerButton(card_, false)),
      done_button_(footerButton(card_, true)) {
  setObjectName(QStringLiteral("nameCheckBox"));
  title_->setObjectName(QStringLiteral("dialogTitle"));
  body_->setObjectName(QStringLiteral("nameCheckBody"));
  body_->setWordWrap(true);
  body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  copy_->setObjectName(QStringLiteral("copyCacheCommand"));
  setAfterWrite_->setObjectName(QStringLiteral("setAfterWriteCommand"));
  done_button_->setObjectName(QStringLiteral("nameCheckClose"));
  closeButton_->setObjectName(QStringLiteral("boxClose"));
  closeButton_->setFixedSize(16, 16);
  closeButton_->setCursor(Qt::PointingHandCursor);
  closeButton_->setFlat(true);

  auto* scroll = new QScrollArea(card_);
  scroll->setObjectName(QStringLiteral("nameCheckScroll"));
  scroll->setWidget(body_);
  // The label follows the viewport's width, so its long lines wrap and the box scrolls downwards.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setMinimumHeight(260);
  scroll->setMaximumHeight(360);
  body_->setContentsMargins(15, 0, 15, 0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(15, 15, 15, 10);
  top->addWidget(title_, 1);
  top->addWidget(closeButton_, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(15, 10, 15, 15);
  buttons->setSpacing(8);
  buttons->addWidget(copy_);
  buttons->addWidget(setAfterWrite_);
  buttons->addStretch(1);
  buttons->addWidget(done_button_);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(scroll, 1);
  layout->addLayout(buttons);

  new FocusTrap(this, [this] { close(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  connect(done_button_, &QPushButton::clicked, this, [this] { close(); });
  connect(copy_, &QPushButton::clicked, this, [this] {
    // Joined with "; " the commands form one shell line that runs them in turn, even when an
    // earlier one fails: a and b become "a; b".
    QGuiApplication::clipboard()->setText(cacheCommands_.join(QStringLiteral("; ")));
    emit state_.successToast(zt("已复制"));
  });
  connect(setAfterWrite_, &QPushButton::clicked, this, [this] {
    // A copy of the whole configuration is changed and handed back, so the other settings go along
    // as they were.
    Config config = state_.sysConfig();
    config.advanced.afterWriteCommand = cacheCommands_.join(QStringLiteral("; ")).toStdString();
    state_.onUpdateConfig(config);
    // Focus moves before the button hides; otherwise Qt would choose the next widget to receive
    // it.
    done_button_->setFocus();
    setAfterWrite_->hide();
  });
  retranslate();
}

// Everything left from the previous name is cleared before the box opens, so an old answer never
// shows under the new title.
void NameCheckBox::check(const QString& name) {
  name_ = name;
  done_ = false;
  error_.clear();
  answer_ = OrderedJson();
  cacheCommands_.clear();
  // With done_ false this writes the waiting text and hides both command buttons before open()
  // sizes the card.
  showAnswer();
  open();
  done_button_->setFocus();
  // The number is raised before the request goes out, and the callback compares it with the
  // latest. If a second name is asked about while the first is pending, the first reply carries 1
  // while asked_ is 2, and it is dropped.
  const int asked = ++asked_;
  // The pointer turns null if the box is destroyed before the reply comes.
  QPointer<NameCheckBox> self(this);
  state_.onExplainName(name, [self, asked](const Outcome& outcome) {
    if (!self || asked != self->asked_) return;
    self->done_ = true;
    if (outcome) {
      self->answer_ = *outcome;
    } else {
      self->error_ = QString::fromStdString(outcome.error());
    }
    self->showAnswer();
    emit self->answered();
  });
}

// Has three outcomes: waiting, error, or the full report. The command buttons are hidden and the
// commands cleared first, so the early returns leave nothing to click and a repeated call does not
// append the commands twice.
void NameCheckBox::showAnswer() {
  title_->setText(zt("检查此名称：%1").arg(name_));
  copy_->hide();
  setAfterWrite_->hide();
  cacheCommands_.clear();
  if (!done_) {
    body_->setText(zt("正在检查…"));
    return;
  }
  if (!error_.isEmpty()) {
    body_->setText(error_);
    return;
  }
  const OrderedJson& a = answer_;
  QStringList out;
  const QString asked = qtext(a.value("name", OrderedJson()));
  // The name used for the lookup is mentioned only when it differs from the one given to check().
  if (asked != name_) out << zt("查询时使用的名称：%1").arg(asked);

  out << zt("hosts中映射它的行：");
  const OrderedJson lines = a.value("lines", OrderedJson::array());
  if (lines.empty()) out << QStringLiteral("  ") + zt("没有");
  for (const auto& line : lines) {
    QString row = zt("“%1”第%2行：%3")
                      .arg(qtext(line.value("entryName", OrderedJson())))
                      .arg(line.value("line", 0))
                      .arg(qtext(line.value("address", OrderedJson())));
    // Being ignored takes precedence over being switched off, so a line that is both gets just the
    // first remark. A line without "enabled" counts as switched on.
    const QString ignored = qtext(line.value("ignored", OrderedJson()));
    if (!ignored.isEmpty()) {
      row += QStringLiteral(" ") + zt("（查询时忽略）");
    } else if (!line.value("enabled", true)) {
      row += QStringLiteral(" ") + zt("（已关闭）");
    }
    out << QStringLiteral("  ") + row;
  }
  const QStringList effective = texts(a.value("effective", OrderedJson::array()));
  out << zt("经hosts文件查询得到：%1")
             .arg(effective.isEmpty() ? zt("没有") : effective.join(QStringLiteral(", ")));
  // This field has two shapes: an array of addresses, possibly empty, or an object whose "error"
  // says why there are none.
  const OrderedJson resolved = a.value("resolved", OrderedJson());
  if (resolved.is_array()) {
    const QStringList got = texts(resolved);
    out << zt("系统解析器现在的回答：%1")
               .arg(got.isEmpty() ? zt("没有") : got.join(QStringLiteral(", ")));
  } else {
    out << zt("系统解析器现在的回答：%1").arg(qtext(resolved.value("error", OrderedJson())));
  }
  const OrderedJson consulted = a.value("hostsConsulted", OrderedJson::object());
  // Runs of whitespace and line breaks are folded into single spaces so the text stays within its
  // line of the report.
  const QString nsswitch = qtext(consulted.value("nsswitch", OrderedJson())).simplified();
  out << (consulted.value("files", false) ? zt("系统读hosts文件（%1）").arg(nsswitch)
                                          : zt("系统不读hosts文件（%1）").arg(nsswitch));
  QStringList cacheNames;
  // One pass collects the names for the report and the commands for the buttons.
  for (const auto& cache : a.value("caches", OrderedJson::array())) {
    cacheNames << qtext(cache.value("name", OrderedJson()));
    cacheCommands_ << qtext(cache.value("command", OrderedJson()));
  }
  out << zt("在运行的缓存：%1")
             .arg(cacheNames.isEmpty() ? zt("没有") : cacheNames.join(QStringLiteral(", ")));
  out << QString() << zt("依次试试：");
  int n = 0;
  // The order of the advice is kept and numbered from 1.
  for (const QString& advice : texts(a.value("advice", OrderedJson::array()))) {
    out << QStringLiteral("%1. %2").arg(++n).arg(adviceText(advice));
  }
  body_->setText(out.join(QLatin1Char('\n')));
  copy_->setVisible(!cacheCommands_.isEmpty());
  // Offered only while no after-write command is set, so the button does not replace one the user
  // already has.
  setAfterWrite_->setVisible(!cacheCommands_.isEmpty() &&
                             state_.sysConfig().advanced.afterWriteCommand.empty());
}

void NameCheckBox::retranslate() {
  copy_->setText(zt("复制清除缓存的命令"));
  setAfterWrite_->setText(zt("设为写入后命令"));
  setAfterWrite_->setToolTip(zt("每次写入hosts文件后运行清除缓存的命令"));
  done_button_->setText(zt("关闭"));
  // A hidden box needs no new report, since check() writes one before it opens.
  if (isVisible()) showAnswer();
}

void NameCheckBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  Overlay::changeEvent(event);
}

// The icon is a pixmap drawn in the palette's colour, so a new palette needs a new pixmap.
void NameCheckBox::themeChanged() {
  closeButton_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette_.info, 16, 2.0)));
}

}  // namespace zun::ui
