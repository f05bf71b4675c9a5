/*
 * Lets the user choose a colour in a drop-down drawn inside a host widget. ColorPanel keeps the
 * colour being chosen as a QColor and, beside it, as hue, saturation and brightness; the area, hue
 * bar, presets and hex field feed these, and changed() pushes the result back to the controls.
 * ColorPicker takes the colour over when the panel emits confirmed, or empties its value on
 * cleared. While the panel is open, the picker filters the application's events to notice presses
 * elsewhere.
 */
#include "ui/widgets/color_picker.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "ui/look/fixed_colors.h"
#include "ui/look/focus_ring.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {
namespace {

// The saturation (left to right) and brightness (top to bottom) of one hue.
class SaturationArea : public QWidget {
 public:
  explicit SaturationArea(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setFixedHeight(160);
  }
  std::function<void(qreal, qreal)> picked;
  qreal hue = 0.0;
  qreal saturation = 0.0;
  qreal value = 1.0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF r = rect();
    // Three layers make the HSV square: the pure hue, white fading out to the right, black fading
    // in downwards. Black must come last, or the white would lighten the bottom left corner.
    painter.fillRect(r, QColor::fromHsvF(hue, 1.0, 1.0));
    QLinearGradient white(r.topLeft(), r.topRight());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(r, white);
    QLinearGradient black(r.topLeft(), r.bottomLeft());
    black.setColorAt(0, QColor(0, 0, 0, 0));
    black.setColorAt(1, Qt::black);
    painter.fillRect(r, black);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inverse of pick(): in a height of 160, a value of 0.75 puts the ring at 0.25 * 159 =
    // 39.75.
    const QPointF at(saturation * (width() - 1), (1.0 - value) * (height() - 1));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, 4, 4);
  }
  void mousePressEvent(QMouseEvent* event) override { pick(event->position()); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) pick(event->position());
  }

 private:
  void pick(QPointF at) {
    // A drag goes on reporting positions outside the widget, so both axes are clamped; max(1, ...)
    // avoids dividing by zero. Nothing is stored here: the new values come back through
    // ColorPanel::changed().
    const qreal s = std::clamp(at.x() / std::max(1, width() - 1), 0.0, 1.0);
    const qreal v = 1.0 - std::clamp(at.y() / std::max(1, height() - 1), 0.0, 1.0);
    if (picked) picked(s, v);
  }
};

// All hues from top to bottom.
class HueBar : public QWidget {
 public:
  explicit HueBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(12, 160);
  }
  std::function<void(qreal)> picked;
  qreal hue = 0.0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient hues(0, 0, 0, height());
    for (int step = 0; step <= 6; ++step) {
      // Seven stops a sixth of a turn apart run from red through the other pure hues back to red;
      // the last stays just short of the full turn.
      hues.setColorAt(step / 6.0, QColor::fromHsvF(std::min(step / 6.0, 0.9999), 1.0, 1.0));
    }
    painter.fillRect(rect(), hues);
    // Stops at height() - 4, so at hue 0.9999 the marker sits at 156 rather than 158 and is not
    // cut off at the bottom.
    const int y = std::clamp(int(hue * (height() - 1)), 0, height() - 4);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0.5, y - 0.5, width() - 1, 4), 1, 1);
  }
  void mousePressEvent(QMouseEvent* event) override { pick(event->position().y()); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) pick(event->position().y());
  }

 private:
  void pick(qreal y) {
    if (picked) picked(std::clamp(y / std::max(1, height() - 1), 0.0, 0.9999));
  }
};

// One of the preset colours; the one matching the colour being chosen is ringed.
class PresetSwatch : public QAbstractButton {
 public:
  PresetSwatch(const QColor& color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(color.name());
  }
  const QColor& color() const { return color_; }
  void setSelected(bool selected) {
    // ColorPanel::changed() calls this for each swatch at each step of a drag, so an unchanged
    // state must not cost a repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }
  QColor ring;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    // A selected swatch shrinks from 18 to 12 px, which leaves a gap between its fill and the ring
    // drawn at the edge.
    const QRectF r = QRectF(rect()).adjusted(selected_ ? 3 : 0, selected_ ? 3 : 0,
                                             selected_ ? -3 : 0, selected_ ? -3 : 0);
    painter.drawRoundedRect(r, 3, 3);
    if (selected_) {
      painter.setPen(QPen(ring, 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 4);
  }

 private:
  QColor color_;
  bool selected_ = false;
};

}  // namespace

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("colorSwatch"));
  setFixedSize(40, 24);
}

void ColorSwatch::setColor(const QString& color) {
  color_ = color;
  update();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Text that QColor cannot parse gives an invalid colour, just as empty text does, and then only
  // the frame is drawn.
  const QColor fill(color_);
  painter.setPen(QPen(kSwatchFrame, 1));
  painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

const QStringList& ColorPanel::presets() {
  // The order here is the index order of presetButton(), and the panel's fixed width in the
  // constructor counts on twelve entries.
  static const QStringList colors{
      QStringLiteral("#667eea"), QStringLiteral("#764ba2"), QStringLiteral("#f093fb"),
      QStringLiteral("#4facfe"), QStringLiteral("#00f2fe"), QStringLiteral("#43e97b"),
      QStringLiteral("#fa709a"), QStringLiteral("#fee140"), QStringLiteral("#30cfd0"),
      QStringLiteral("#330867"), QStringLiteral("#a8edea"), QStringLiteral("#fed6e3")};
  return colors;
}

ColorPanel::ColorPanel(QWidget* parent)
    : QWidget(parent),
      area_(new SaturationArea(this)),
      hueBar_(new HueBar(this)),
      hex_(new QLineEdit(this)),
      clear_(new QPushButton(this)),
      ok_(footerButton(this, false)) {
  setObjectName(QStringLiteral("colorPanel"));
  setFocusPolicy(Qt::StrongFocus);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 30));
  setGraphicsEffect(shadow);

  // The header holds both as plain QWidget because their classes are local to this source file;
  // the initialiser list creates exactly these types, which makes the static casts valid.
  auto* area = static_cast<SaturationArea*>(area_);
  auto* hueBar = static_cast<HueBar*>(hueBar_);
  // Dragging works in hue, saturation and brightness; presets and typed colours keep their exact
  // digits.
  area->picked = [this](qreal s, qreal v) {
    saturation_ = s;
    value_ = v;
    // hue_ is not read back from current_: at zero saturation or brightness every hue gives the
    // same RGB, and the bar would lose its place.
    current_ = QColor::fromHsvF(hue_, saturation_, value_).toRgb();
    changed();
  };
  hueBar->picked = [this](qreal h) {
    hue_ = h;
    current_ = QColor::fromHsvF(hue_, saturation_, value_).toRgb();
    changed();
  };

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(area_, 1);
  top->addWidget(hueBar_);
  auto* presetRow = new QHBoxLayout;
  presetRow->setSpacing(6);
  for (const QString& name : presets()) {
    auto* swatch = new PresetSwatch(QColor(name), this);
    connect(swatch, &QAbstractButton::clicked, this, [this, swatch] { setColor(swatch->color()); });
    presets_.append(swatch);
    presetRow->addWidget(swatch);
  }
  presetRow->addStretch(1);

  hex_->setObjectName(QStringLiteral("colorHex"));
  // Room for "#" and six digits.
  hex_->setMaxLength(7);
  // Runs on Return and when the field loses focus. Text that does not parse is replaced by the
  // colour still in force.
  connect(hex_, &QLineEdit::editingFinished, this, [this] {
    if (const auto parsed = parseHexColor(hex_->text().trimmed())) {
      setColor(*parsed);
    } else {
      hex_->setText(color().name());
    }
  });
  clear_->setObjectName(QStringLiteral("pickerClear"));
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setMinimumHeight(32);
  connect(clear_, &QPushButton::clicked, this, [this] { emit cleared(); });
  connect(ok_, &QPushButton::clicked, this, [this] { emit confirmed(color()); });
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(8);
  bottom->addWidget(hex_, 1);
  bottom->addWidget(clear_);
  bottom->addWidget(ok_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);
  layout->addLayout(top);
  layout->addLayout(presetRow);
  layout->addLayout(bottom);
  // Margins, twelve 18 px swatches and the eleven 6 px gaps between them: 12 + 216 + 66 + 12 =
  // 306. A change to the presets or their spacing has to be made here too.
  setFixedWidth(12 + 12 * 18 + 11 * 6 + 12);
  retranslate();
  // Without an explicit hide, a child widget appears together with its parent when that is first
  // shown.
  hide();
}

// Splits the colour into the parts the area and bar work with: #667eea gives hue 0.636, saturation
// 0.564 and value 0.918. An invalid colour leaves everything as it was.
void ColorPanel::setColor(const QColor& color) {
  if (!color.isValid()) return;
  current_ = color.toRgb();
  // Greys have no hue of their own; the bar stays where it was.
  if (current_.hsvHueF() >= 0) hue_ = current_.hsvHueF();
  saturation_ = current_.hsvSaturationF();
  value_ = current_.valueF();
  changed();
}

// Brings the controls in line with the members, which must be set first. It emits no signal, so
// the picker hears nothing until the user confirms.
void ColorPanel::changed() {
  auto* area = static_cast<SaturationArea*>(area_);
  area->hue = hue_;
  area->saturation = saturation_;
  area->value = value_;
  area->update();
  static_cast<HueBar*>(hueBar_)->hue = hue_;
  hueBar_->update();
  // Rewriting the field while it has the keys would disturb what the user is typing.
  if (!hex_->hasFocus()) hex_->setText(current_.name());
  for (QAbstractButton* button : presets_) {
    auto* swatch = static_cast<PresetSwatch*>(button);
    // rgb() compares eight bits a channel, so a dragged colour that lands on a preset's digits is
    // ringed as well.
    swatch->setSelected(swatch->color().rgb() == current_.rgb());
  }
}

void ColorPanel::setTheme(const Palette& palette) {
  palette_ = palette;
  for (QAbstractButton* button : presets_)
    static_cast<PresetSwatch*>(button)->ring = palette.accent;
  update();
}

void ColorPanel::retranslate() {
  clear_->setText(zt("清空"));
  ok_->setText(zt("确定"));
}

void ColorPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette_.border, 1));
  painter.setBrush(palette_.background);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void ColorPanel::mousePressEvent(QMouseEvent* event) {
  // Accepting the press keeps a click on the panel's bare parts from travelling on to the host
  // beneath.
  event->accept();
}

void ColorPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit dismissed();
    return;
  }
  // QLineEdit passes Return on to its parent after editingFinished, so a colour typed in the hex
  // field is already in color() here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit confirmed(color());
    return;
  }
  QWidget::keyPressEvent(event);
}

// The panel is a child of popupHost, not of the picker, so it can reach beyond the picker's own 32
// px box. popupHost must be an ancestor of the picker, as mapTo() requires.
ColorPicker::ColorPicker(QWidget* popupHost, QWidget* parent)
    : QAbstractButton(parent), host_(popupHost), panel_(new ColorPanel(popupHost)) {
  setObjectName(QStringLiteral("colorPicker"));
  // Makes Qt repaint the button when the pointer enters or leaves; paintEvent() reads
  // underMouse().
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (isPanelOpen()) {
      closePanel();
    } else {
      openPanel();
    }
  });
  // The panel is closed and the value stored before picked goes out, so a listener finds both
  // settled. setValue() itself emits nothing, so values set by the program are not reported as
  // picks.
  connect(panel_, &ColorPanel::confirmed, this, [this](const QColor& color) {
    closePanel();
    setValue(color.name());
    emit picked(value_);
  });
  connect(panel_, &ColorPanel::cleared, this, [this] {
    closePanel();
    setValue(QString());
    emit picked(value_);
  });
  connect(panel_, &ColorPanel::dismissed, this, &ColorPicker::closePanel);
}

void ColorPicker::setValue(const QString& value) {
  value_ = value;
  update();
}

bool ColorPicker::isPanelOpen() const {
  return panel_->isVisible();
}

void ColorPicker::openPanel() {
  const QColor current(value_);
  // With no usable value, the panel starts from the accent colour.
  panel_->setColor(current.isValid() ? current : palette_.accent);
  // The placement below reads the panel's size, so it has to be settled first.
  panel_->adjustSize();
  QPoint at = mapTo(host_, QPoint(0, height() + 6));
  // Goes above the picker when there is no room below. With a host 600 high, the picker's top at
  // 500 and a panel of 250, 538 + 250 is too much, so the top becomes 500 - 6 - 250 = 244.
  if (at.y() + panel_->height() > host_->height())
    at.setY(mapTo(host_, QPoint(0, 0)).y() - 6 - panel_->height());
  // The inner max keeps the clamp's bounds in order when the host is narrower than the panel.
  at.setX(std::clamp(at.x(), 0, std::max(0, host_->width() - panel_->width())));
  panel_->move(at);
  panel_->raise();
  panel_->show();
  // Escape and Return reach the panel's keyPressEvent() only with the focus in it.
  panel_->setFocus();
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
}

// Also runs from inside eventFilter(), where Qt allows a filter to remove itself. Calling it on a
// closed panel changes nothing.
void ColorPicker::closePanel() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  panel_->hide();
}

// While the panel is open, a press anywhere else closes it without taking the colour.
bool ColorPicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isPanelOpen()) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The picker itself is left out: closing on its press would let the click that follows open
    // the panel again. The press is not consumed, so the widget under it still reacts.
    if (widget && widget != this && widget != panel_ && !panel_->isAncestorOf(widget)) {
      closePanel();
    }
  }
  return QAbstractButton::eventFilter(watched, event);
}

void ColorPicker::setTheme(const Palette& palette) {
  palette_ = palette;
  panel_->setTheme(palette);
  update();
}

void ColorPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool lit = underMouse() || isPanelOpen() || hasFocus();
  painter.setPen(QPen(lit ? palette_.accent : palette_.border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  const QRectF inner = QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5);
  const QColor color(value_);
  QPen mark(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  if (color.isValid()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(inner, 2, 2);
    // White would fade on a light fill: #fed6e3 has a lightness of about 0.92 and changes the
    // mark, #a8edea with about 0.79 keeps white.
    if (color.lightnessF() > 0.8) mark.setColor(kLightColorMark);
  } else {
    painter.setPen(QPen(palette_.info, 1));
    painter.drawRoundedRect(inner, 2, 2);
    mark.setColor(palette_.info);
  }
  painter.setPen(mark);
  const QPointF c = inner.center();
  // A colour carries a downward chevron, a missing one a cross.
  if (color.isValid()) {
    painter.drawPolyline(
        QPolygonF{c + QPointF(-3.5, -1.5), c + QPointF(0, 2), c + QPointF(3.5, -1.5)});
  } else {
    painter.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
    painter.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
  }
  if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 4);
}

}  // namespace zun::ui
