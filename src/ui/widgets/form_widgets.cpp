#include "ui/widgets/form_widgets.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QObject>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <algorithm>

#include "ui/look/fixed_colors.h"
#include "ui/look/focus_ring.h"
#include "ui/state/i18n.h"
#include "ui/widgets/select_box.h"

namespace zun::ui {
QComboBox* comboBox(QWidget* parent) {
  auto* box = new SelectBox(parent);
  // The open list is a window of its own; named, the style sheet gives it the palette's colours
  // rather than the platform's light ones.
  box->view()->window()->setObjectName(QStringLiteral("selectPopup"));
  // Items drawn by the styled delegate take their height and colours from the style sheet.
  box->setItemDelegate(new QStyledItemDelegate(box));
  box->setCursor(Qt::PointingHandCursor);
  box->setMinimumHeight(32);
  return box;
}

void nameByLabel(QWidget* field, QLabel* label) {
  label->setBuddy(field);
  QString name = label->textFormat() == Qt::PlainText || (label->textFormat() == Qt::AutoText &&
                                                          !Qt::mightBeRichText(label->text()))
                     ? label->text()
                     : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
  name = name.trimmed();
  if (name.startsWith(QLatin1Char('*'))) name = name.mid(1).trimmed();
  while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xff1a))) name.chop(1);
  field->setAccessibleName(name.trimmed());
  // The field's clear button says what it does.
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    if (auto* clear = edit->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
      clear->setText(zt("清除"));
    }
  }
}

QLabel* formLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedWidth(100);
  label->setObjectName(QStringLiteral("formLabel"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Long English labels wrap inside their 100 px rather than being cut.
  label->setWordWrap(true);
  return label;
}

// "标题:" with the required mark in front.
QString requiredLabel(const QString& text) {
  return QStringLiteral("<span style=\"color:%1\">*</span> ").arg(kDanger.name()) +
         text.toHtmlEscaped() + QLatin1Char(':');
}

QHBoxLayout* formRow(QLabel* label, QWidget* field) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(label);
  row->addWidget(field, 1);
  return row;
}

QPushButton* footerButton(QWidget* parent, bool primary) {
  auto* button = new QPushButton(parent);
  button->setProperty("primary", primary);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(32);
  return button;
}

QHBoxLayout* footer(QPushButton* cancel, QPushButton* confirm) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(20, 10, 20, 20);
  row->setSpacing(12);
  row->addStretch(1);
  row->addWidget(cancel);
  row->addWidget(confirm);
  return row;
}

QLabel* headingLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("dialogTitle"));
  label->setProperty("padded", true);
  return label;
}

namespace {

qsizetype leadingBlanks(const QString& text) {
  qsizetype n = 0;
  while (n < text.size() && text.at(n).isSpace()) ++n;
  return n;
}

qsizetype trailingBlanks(const QString& text) {
  qsizetype n = 0;
  while (n < text.size() && text.at(text.size() - 1 - n).isSpace()) ++n;
  return n;
}

// Follows one field: the text before each user edit, and the trimming after it.
class TrimmedField : public QObject {
 public:
  TrimmedField(QLineEdit* field, int maxLength)
      : QObject(field), field_(field), maxLength_(maxLength), last_(field->text()) {
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
      previous_ = last_;
      last_ = text;
    });
    connect(field, &QLineEdit::textEdited, this, &TrimmedField::edited);
  }

 private:
  void edited(const QString& text) {
    // textEdited may come before or after textChanged; either way this is the text before.
    const QString before = last_ == text ? previous_ : last_;
    // Where the edit took place: what the texts share at the start and at the end.
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < text.size() && before.at(prefix) == text.at(prefix)) {
      ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < text.size() - prefix &&
           before.at(before.size() - 1 - suffix) == text.at(text.size() - 1 - suffix)) {
      ++suffix;
    }
    const QString head = text.left(prefix);
    const QString inserted = text.mid(prefix, text.size() - prefix - suffix);
    const QString tail = text.right(suffix);
    const bool typedBlankAtEnd = suffix == 0 && inserted.size() == 1 && inserted.at(0).isSpace();
    // The text with the first `k` inserted units, trimmed; its length grows with k.
    auto shaped = [&](qsizetype k, qsizetype* cut) {
      QString result = head + inserted.left(k) + tail;
      *cut = leadingBlanks(result);
      result.remove(0, *cut);
      if (!typedBlankAtEnd) result.chop(trailingBlanks(result));
      return result;
    };
    qsizetype low = 0;
    qsizetype high = inserted.size();
    qsizetype cut = 0;
    while (low < high) {
      const qsizetype middle = (low + high + 1) / 2;
      if (shaped(middle, &cut).size() <= maxLength_) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    // Half a character outside the basic plane is no character.
    if (low > 0 && low < inserted.size() && inserted.at(low - 1).isHighSurrogate()) --low;
    const QString result = shaped(low, &cut);
    if (result == text) return;
    const qsizetype cursor = std::clamp<qsizetype>(prefix + low - cut, 0, result.size());
    field_->setText(result);
    field_->setCursorPosition(int(cursor));
  }

  QLineEdit* field_;
  int maxLength_;
  QString last_;
  QString previous_;
};

// Hands the wheel over a control without the keys to the page it sits on.
class WheelToPage : public QObject {
 public:
  explicit WheelToPage(QWidget* control) : QObject(control), control_(control) {
    // A turn of the wheel never gives the control the keys either.
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != control_ || event->type() != QEvent::Wheel || control_->hasFocus()) {
      return QObject::eventFilter(watched, event);
    }
    for (QWidget* up = control_->parentWidget(); up; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF at = area->viewport()->mapFromGlobal(wheel->globalPosition());
        QWheelEvent copy(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                         wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                         wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(area->viewport(), &copy);
        return true;
      }
    }
    // No page to scroll: the wheel does nothing here.
    return true;
  }

 private:
  QWidget* control_;
};

// Passes the clicks an overlay takes on the place of the header's close button on to that button:
// the overlay dims the button with the rest of the window, yet the window can still be closed.
class CloseClicksThrough : public QObject {
 public:
  explicit CloseClicksThrough(QWidget* overlay) : QObject(overlay), overlay_(overlay) {
    overlay->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched != overlay_ ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
         type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)) {
      return QObject::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    QWidget* close = closeButton();
    const bool onIt = close && mouse->button() == Qt::LeftButton && over(close, mouse);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      if (!onIt) return false;
      pressed_ = true;
    } else if (!pressed_) {
      return false;
    } else if (type == QEvent::MouseButtonRelease) {
      pressed_ = false;
    }
    if (!close) return false;
    const QPointF local = close->mapFromGlobal(mouse->globalPosition());
    QMouseEvent copy(type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type, local,
                     mouse->scenePosition(), mouse->globalPosition(), mouse->button(),
                     mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
    QCoreApplication::sendEvent(close, &copy);
    return true;
  }

 private:
  QWidget* closeButton() const {
    QWidget* top = overlay_->window();
    auto* close = top->findChild<QWidget*>(QStringLiteral("closeButton"));
    return close && close->isVisibleTo(top) && close->isEnabled() ? close : nullptr;
  }
  // Within the button's disc.
  static bool over(QWidget* close, const QMouseEvent* mouse) {
    const QPointF local = close->mapFromGlobal(mouse->globalPosition());
    return QRegion(close->rect(), QRegion::Ellipse).contains(local.toPoint());
  }

  QWidget* overlay_;
  bool pressed_ = false;
};

}  // namespace

void wheelScrollsPage(QWidget* page) {
  for (QWidget* control : page->findChildren<QWidget*>()) {
    if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
        qobject_cast<QAbstractSlider*>(control)) {
      if (qobject_cast<QScrollBar*>(control)) continue;
      new WheelToPage(control);
    }
  }
}

void passWindowCloseClicks(QWidget* overlay) {
  // Once per overlay; the button's place is looked up at each click, so a resize needs nothing.
  if (overlay->property("closeClicksThrough").toBool()) return;
  overlay->setProperty("closeClicksThrough", true);
  new CloseClicksThrough(overlay);
}

void trimWhileTyping(QLineEdit* field, int maxLength) {
  new TrimmedField(field, maxLength);
}

QFont pixelFont(const QFont& base, int pixels, int weight) {
  QFont font = base;
  font.setPixelSize(pixels);
  if (weight > 0) font.setWeight(QFont::Weight(weight));
  return font;
}

QLabel* richLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  return label;
}

// Qt reads a percentage against the font's own line spacing rather than its size, so the height
// is given in pixels.
QString withLineHeight(const QString& text, int pixels) {
  return QStringLiteral("<div style=\"line-height:%1px\">%2</div>")
      .arg(pixels)
      .arg(text.toHtmlEscaped());
}

QWidget* separator(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("settingLine"));
  line->setAttribute(Qt::WA_StyledBackground);
  line->setFixedHeight(1);
  return line;
}

void reachFieldButtons(QLineEdit* field) {
  QWidget* before = field;
  for (QToolButton* button : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
    button->setFocusPolicy(Qt::TabFocus);
    FocusRingPainter::attach(button);
    QWidget::setTabOrder(before, button);
    before = button;
  }
}

}  // namespace zun::ui
