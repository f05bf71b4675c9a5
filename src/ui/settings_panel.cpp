/*
 * Builds the settings drawer and its own controls: a tab strip, a colour picker with a floating
 * panel, and form pages whose fields are bound to members of the settings record. Opening the
 * drawer sends the working values to the fields through the bindings; a user's edit travels back
 * through edit() into the app state or the loaded record. A save hands that record to the state
 * and closes the drawer when the answer arrives. The pages have to exist before bindFields() runs,
 * and saveLoading_ keeps a second save, reset or export from starting while one is under way.
 */
#include "settings_panel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app_state.h"
#include "form_widgets.h"
#include "i18n.h"
#include "icons.h"
#include "sidebar.h"

namespace zun::ui {
namespace {

constexpr int kDrawerWidth = 500;
constexpr int kTabHeight = 40;
constexpr int kTabPadding = 20;
const QColor kInfoGlyph(0x66, 0x7e, 0xea);
const QString kVersion = QStringLiteral("v1.0.0");

// A weight of zero or less, such as the default, keeps the weight of the base font.
QFont pixelFont(const QFont& base, int pixels, int weight = -1) {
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

// Text in a block whose lines are `pixels` apart. Qt reads a percentage against the font's own
// line spacing rather than its size, so the height is given in pixels.
QString withLineHeight(const QString& text, int pixels) {
  // The text is escaped here, so callers pass plain text. The pixel count goes in first, so that a
  // %1 or %2 inside the text is not taken for a placeholder.
  return QStringLiteral("<div style=\"line-height:%1px\">%2</div>")
      .arg(pixels)
      .arg(text.toHtmlEscaped());
}

QWidget* separator(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("settingLine"));
  // The line has no paint code; this attribute lets the style sheet fill it.
  line->setAttribute(Qt::WA_StyledBackground);
  line->setFixedHeight(1);
  return line;
}

// A label and its field on one row; the label keeps to the field's first line.
QHBoxLayout* topAlignedRow(QLabel* label, QWidget* field) {
  // The same 32 px that comboBox() sets as the minimum height of a list.
  label->setMinimumHeight(32);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(label, 0, Qt::AlignTop);
  row->addWidget(field, 1);
  return row;
}

// A page that scrolls when the window is too low for it.
QScrollArea* scrollPage(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("settingScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport. With the horizontal bar switched off, anything
  // that cannot shrink to that width is cut rather than scrolled.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // The scroll area takes ownership of the content here, which is why the page builders create
  // their pages without a parent.
  scroll->setWidget(content);
  // setWidget() turns the fill on; the drawer paints the background.
  content->setAutoFillBackground(false);
  return scroll;
}

// A drop-down list with a thin chevron of its own; the style's arrow does not follow the palette.
class SelectBox : public QComboBox {
 public:
  explicit SelectBox(QWidget* parent) : QComboBox(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints the frame and the text first, so the chevron ends up on top.
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x90, 0x93, 0x99), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The middle of the chevron. In a box of 200 by 32 px it is (182, 16), and the line runs
    // through (178, 14), (182, 18) and (186, 14).
    const QPointF c(width() - 18, height() / 2.0);
    painter.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
  }
};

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

void selectData(QComboBox* box, const QString& value) {
  // The blocker keeps a value shown by code from reaching the currentIndexChanged handler in
  // bind(), which would record it as the user's edit. A value that no item carries gives index -1,
  // so nothing is selected and the placeholder shows.
  const QSignalBlocker blocker(box);
  box->setCurrentIndex(box->findData(value));
}

// The saturation (left to right) and brightness (top to bottom) of one hue.
class SaturationArea : public QWidget {
 public:
  explicit SaturationArea(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setFixedHeight(160);
  }
  // Receives saturation and brightness, both within 0 to 1. The area does not move its own mark:
  // ColorPanel::changed() writes the three values below and asks for the repaint.
  std::function<void(qreal, qreal)> picked;
  qreal hue = 0.0;
  qreal saturation = 0.0;
  qreal value = 1.0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF r = rect();
    // Three layers make the field: the pure hue, white that fades out to the right, and black that
    // grows towards the bottom. The top left corner is therefore white, the top right the full hue
    // and the bottom edge black.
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
    // The reverse of pick(). In an area of 201 by 160 px, saturation 0.5 and value 0.25 put the
    // ring at x = 100 and y = 119.25.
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
    // A drag may leave the widget while the button is held, so positions are clamped to the
    // nearest edge. std::max avoids a division by zero in an area one pixel wide or high.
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
    // Seven stops, one for every 60 degrees, are enough because the colours between two of these
    // hues change evenly in RGB. The last stop is held just below 1, the same upper limit that
    // pick() uses.
    for (int step = 0; step <= 6; ++step) {
      hues.setColorAt(step / 6.0, QColor::fromHsvF(std::min(step / 6.0, 0.9999), 1.0, 1.0));
    }
    painter.fillRect(rect(), hues);
    // The handle is 4 px high and has to stay inside the bar. At a height of 160, hue 0.9999 gives
    // 158, which is pulled back to 156.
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
    // The position becomes a hue between 0 and 0.9999. In a bar of 160 px, y = 53 gives 53 / 159,
    // a third of the circle, which is green.
    if (picked) picked(std::clamp(y / std::max(1, height() - 1), 0.0, 0.9999));
  }
};

// One of the preset colours; the one matching the colour being chosen is ringed.
class PresetSwatch : public QAbstractButton {
 public:
  PresetSwatch(const QColor& color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(color.name());
  }
  const QColor& color() const { return color_; }
  void setSelected(bool selected) {
    // Leaving early spares a repaint, as ColorPanel::changed() calls this for each preset at every
    // step of a drag.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }
  // The colour of the ring, assigned by ColorPanel::setTheme() from the palette's accent.
  QColor ring;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    // A selected swatch shrinks by 3 px on each side, from 18 to 12 px, to leave room for the ring
    // inside the fixed size.
    const QRectF r = QRectF(rect()).adjusted(selected_ ? 3 : 0, selected_ ? 3 : 0,
                                             selected_ ? -3 : 0, selected_ ? -3 : 0);
    painter.drawRoundedRect(r, 3, 3);
    if (selected_) {
      painter.setPen(QPen(ring, 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
  }

 private:
  QColor color_;
  bool selected_ = false;
};

// A busy mark for the footer buttons: three quarters of a circle turned by `angle` degrees.
QPixmap spinnerPixmap(int angle, qreal devicePixelRatio) {
  const int size = 14;
  // The pixmap is made in device pixels and then tagged with the ratio. At a ratio of 2 it holds
  // 28 by 28 pixels but is still drawn as 14 by 14.
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, counter-clockwise. Negating the start makes the mark
  // turn clockwise as the angle grows: 90 degrees starts at -1440 and spans 4320.
  painter.drawArc(QRectF(1.5, 1.5, size - 3, size - 3), -angle * 16, 270 * 16);
  return pixmap;
}

}  // namespace

TabStrip::TabStrip(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events come only while a button is held, and the hover colour would not
  // follow the pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kTabHeight);
  setFont(pixelFont(font(), 14, 500));
}

void TabStrip::setTitles(const QStringList& titles) {
  titles_ = titles;
  // sizeHint() is computed from the titles, so the layout has to be told to ask for it again.
  updateGeometry();
  update();
}

// Moves the mark without emitting tabClicked. Setting::selectTab() can therefore call it from the
// handler of that very signal without starting a loop.
void TabStrip::setCurrent(int index) {
  if (current_ == index) return;
  current_ = index;
  update();
}

void TabStrip::setTheme(const Palette& palette) {
  palette_ = palette;
  update();
}

// The first title has no space on its left and the last none on its right.
QRect TabStrip::tabRect(int index) const {
  const QFontMetrics metrics(font());
  // Adds up the widths of the tabs before the wanted one. Titles of 60, 50 and 40 px make tabs of
  // 80, 90 and 60 px at x = 0, 80 and 170. An index outside the list returns an empty rectangle.
  int x = 0;
  for (int i = 0; i < titles_.size(); ++i) {
    const int left = i == 0 ? 0 : kTabPadding;
    const int right = i == titles_.size() - 1 ? 0 : kTabPadding;
    const int w = left + metrics.horizontalAdvance(titles_[i]) + right;
    if (i == index) return QRect(x, 0, w, kTabHeight);
    x += w;
  }
  return {};
}

QSize TabStrip::sizeHint() const {
  // QRect::right() is the last pixel inside the rectangle, hence the + 1. Without titles the
  // rectangle is empty, its right() is -1, and the width comes out as 0.
  return {tabRect(int(titles_.size()) - 1).right() + 1, kTabHeight};
}

// Returns -1 when no tab is under the point, the same value that hovered_ takes when the pointer
// leaves the strip.
int TabStrip::tabAt(QPoint point) const {
  for (int i = 0; i < titles_.size(); ++i) {
    if (tabRect(i).contains(point)) return i;
  }
  return -1;
}

void TabStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The grey line across the strip goes first, so that the accent under the current title can be
  // painted over its 2 px.
  painter.fillRect(QRect(0, height() - 2, width(), 2), palette_.border);
  const QFontMetrics metrics(font());
  for (int i = 0; i < titles_.size(); ++i) {
    const QRect r = tabRect(i);
    const bool lit = i == current_ || i == hovered_;
    painter.setPen(lit ? palette_.accent : palette_.text);
    const int left = i == 0 ? 0 : kTabPadding;
    // The text area leaves out the padding, and the accent line below takes its left edge and
    // width, so it is exactly as wide as the title.
    const QRect text(r.left() + left, 0, metrics.horizontalAdvance(titles_[i]), height());
    painter.drawText(text, Qt::AlignCenter, titles_[i]);
    if (i == current_)
      painter.fillRect(QRect(text.left(), height() - 2, text.width(), 2), palette_.accent);
  }
}

void TabStrip::mousePressEvent(QMouseEvent* event) {
  const int index = tabAt(event->position().toPoint());
  // The index is passed on only if it is valid, because the receiver looks it up with
  // tabList_.at().
  if (event->button() == Qt::LeftButton && index >= 0) emit tabClicked(index);
  event->accept();
}

void TabStrip::mouseMoveEvent(QMouseEvent* event) {
  const int index = tabAt(event->position().toPoint());
  if (index != hovered_) {
    hovered_ = index;
    update();
  }
}

void TabStrip::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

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
  // An empty or unreadable colour text makes an invalid QColor, and then just the outline is
  // drawn.
  const QColor fill(color_);
  painter.setPen(QPen(QColor(0xdc, 0xdf, 0xe6), 1));
  painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// The list is built once, on first use. Its length is written out again in the fixed width of
// ColorPanel, so the two have to change together.
const QStringList& ColorPanel::presets() {
  static const QStringList colors{
      QStringLiteral("#667eea"), QStringLiteral("#764ba2"), QStringLiteral("#f093fb"),
      QStringLiteral("#4facfe"), QStringLiteral("#00f2fe"), QStringLiteral("#43e97b"),
      QStringLiteral("#fa709a"), QStringLiteral("#fee140"), QStringLiteral("#30cfd0"),
      QStringLiteral("#330867"), QStringLiteral("#a8edea"), QStringLiteral("#fed6e3")};
  return colors;
}

// hue_, saturation_, value_ and current_ describe one colour. Each way of choosing it updates them
// and ends in changed(), which brings the controls into line. Trying out colours tells the picker
// nothing; it hears of a choice through confirmed() or cleared().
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

  // The members are held as plain widgets. The casts are valid because the initialiser list above
  // creates exactly these two types.
  auto* area = static_cast<SaturationArea*>(area_);
  auto* hueBar = static_cast<HueBar*>(hueBar_);
  // Dragging works in hue, saturation and brightness; presets and typed colours keep their exact
  // digits.
  area->picked = [this](qreal s, qreal v) {
    // hue_ is deliberately not read back from the new colour: a drag into white, grey or black
    // yields a colour with no hue, and the field would lose the one it is showing.
    saturation_ = s;
    value_ = v;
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
  // Room for the # and six hexadecimal digits.
  hex_->setMaxLength(7);
  // Runs on Enter and when the field loses the focus. Text that parseHexColor() does not accept is
  // replaced by the name of the colour still in force.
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
  // Two margins of 12 px, twelve swatches of 18 px and the eleven gaps of 6 px between them: 306
  // px.
  setFixedWidth(12 + 12 * 18 + 11 * 6 + 12);
  retranslate();
  // The panel is a child of its host and would otherwise appear as soon as the host is shown.
  hide();
}

void ColorPanel::setColor(const QColor& color) {
  // An invalid colour changes nothing, so the panel goes on showing the one it had.
  if (!color.isValid()) return;
  current_ = color.toRgb();
  // Greys have no hue of their own; the bar stays where it was.
  if (current_.hsvHueF() >= 0) hue_ = current_.hsvHueF();
  saturation_ = current_.hsvSaturationF();
  value_ = current_.valueF();
  changed();
}

// Writes straight into the fields of the controls rather than through their callbacks, so bringing
// them up to date does not lead back here.
void ColorPanel::changed() {
  auto* area = static_cast<SaturationArea*>(area_);
  area->hue = hue_;
  area->saturation = saturation_;
  area->value = value_;
  area->update();
  static_cast<HueBar*>(hueBar_)->hue = hue_;
  hueBar_->update();
  // A field with the focus keeps its text, so that nothing is replaced under the user's hands
  // while typing.
  if (!hex_->hasFocus()) hex_->setText(current_.name());
  for (QAbstractButton* button : presets_) {
    auto* swatch = static_cast<PresetSwatch*>(button);
    // The comparison is by RGB value, so a preset is also ringed when its colour was typed or
    // reached by dragging.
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
  // Qt's own picker texts, in the interface's language; they have no rows of their own.
  const bool chinese = interfaceIsChinese();
  clear_->setText(chinese ? QStringLiteral("清空") : QStringLiteral("Clear"));
  ok_->setText(chinese ? QStringLiteral("确定") : QStringLiteral("OK"));
}

void ColorPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette_.border, 1));
  painter.setBrush(palette_.background);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void ColorPanel::mousePressEvent(QMouseEvent* event) {
  // A press on the panel's own background ends here instead of travelling up through the parent
  // widgets.
  event->accept();
}

// Both keys are used up here. In particular, an Escape taken by the panel does not go on to
// Setting::keyPressEvent(), so it closes the panel and leaves the drawer open.
void ColorPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit dismissed();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit confirmed(color());
    return;
  }
  QWidget::keyPressEvent(event);
}

// The panel belongs to popupHost and not to the button. It can thus lie over other widgets of the
// host, where a child of the small button would be clipped to the button's area.
ColorPicker::ColorPicker(QWidget* popupHost, QWidget* parent)
    : QAbstractButton(parent), host_(popupHost), panel_(new ColorPanel(popupHost)) {
  setObjectName(QStringLiteral("colorPicker"));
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
  // The panel is closed and the value stored before picked() goes out, so a receiver finds the
  // picker in its final state.
  connect(panel_, &ColorPanel::confirmed, this, [this](const QColor& color) {
    closePanel();
    setValue(color.name());
    emit picked(value_);
  });
  connect(panel_, &ColorPanel::cleared, this, [this] {
    closePanel();
    // A cleared colour is an empty string. It stays empty in the record until
    // Setting::onSaveConfig() puts the last loaded colour in its place.
    setValue(QString());
    emit picked(value_);
  });
  connect(panel_, &ColorPanel::dismissed, this, &ColorPicker::closePanel);
}

// Does not emit picked(), so Setting can show a stored value without having it counted as an edit.
void ColorPicker::setValue(const QString& value) {
  value_ = value;
  update();
}

bool ColorPicker::isPanelOpen() const {
  return panel_->isVisible();
}

void ColorPicker::openPanel() {
  const QColor current(value_);
  // With no readable value the panel starts from the accent colour. value_ itself stays as it is
  // until the user confirms.
  panel_->setColor(current.isValid() ? current : palette_.accent);
  // The placement below needs the panel's real height, so it is brought to its final size first.
  panel_->adjustSize();
  // The panel goes 6 px below the button, or above it when it would cross the host's lower edge.
  // With a host 600 px high, a button 32 px high at y = 500 and a panel of 280 px, 538 + 280 is
  // too much, so y becomes 500 - 6 - 280 = 214.
  QPoint at = mapTo(host_, QPoint(0, height() + 6));
  if (at.y() + panel_->height() > host_->height())
    at.setY(mapTo(host_, QPoint(0, 0)).y() - 6 - panel_->height());
  // std::clamp needs a lower bound that does not exceed the upper one. The inner std::max ensures
  // this when the host is narrower than the panel, which then starts at the left edge.
  at.setX(std::clamp(at.x(), 0, std::max(0, host_->width() - panel_->width())));
  panel_->move(at);
  panel_->raise();
  panel_->show();
  // The panel needs the focus to receive Escape and Enter.
  panel_->setFocus();
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
}

void ColorPicker::closePanel() {
  // The flag pairs each installation of the filter with one removal. This makes closePanel()
  // harmless when nothing is open, as happens when the drawer switches tabs or closes.
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  panel_->hide();
}

// While the panel is open, a press anywhere else closes it without taking the colour.
bool ColorPicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isPanelOpen()) {
    // A filter on the application sees the events of objects of many kinds, so anything that is
    // not a widget is passed over.
    auto* widget = qobject_cast<QWidget*>(watched);
    // The picker button itself is excepted. Otherwise the press would close the panel here, and
    // the click that follows would find it closed and open it again.
    if (widget && widget != this && widget != panel_ && !panel_->isAncestorOf(widget)) {
      closePanel();
    }
  }
  // The press is watched but not consumed, so the widget under the pointer still reacts to it.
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
  const bool lit = underMouse() || isPanelOpen();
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
    // White would hardly show on a light colour, so the mark turns grey above a lightness of 0.8.
    // The preset #fed6e3 has about 0.92 and gets the grey mark; #667eea has about 0.66 and keeps
    // the white one.
    if (color.lightnessF() > 0.8) mark.setColor(QColor(0x60, 0x62, 0x66));
  } else {
    painter.setPen(QPen(palette_.info, 1));
    painter.drawRoundedRect(inner, 2, 2);
    mark.setColor(palette_.info);
  }
  painter.setPen(mark);
  const QPointF c = inner.center();
  // A colour is marked with a chevron, a missing one with a cross.
  if (color.isValid()) {
    painter.drawPolyline(
        QPolygonF{c + QPointF(-3.5, -1.5), c + QPointF(0, 2), c + QPointF(3.5, -1.5)});
  } else {
    painter.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
    painter.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
  }
}

// C++ initialises members in the order of their declaration, not of this list. drawer_ and footer_
// therefore have to stay declared before the widgets that take them as parent.
Setting::Setting(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      drawer_(new QWidget(this)),
      heading_(new QLabel(drawer_)),
      headerClose_(new QPushButton(drawer_)),
      tabs_(new TabStrip(drawer_)),
      pages_(new QStackedWidget(drawer_)),
      footerLine_(separator(drawer_)),
      footer_(new QWidget(drawer_)),
      close_(footerButton(footer_, false)),
      reset_(footerButton(footer_, false)),
      export_(footerButton(footer_, false)),
      save_(footerButton(footer_, true)) {
  setObjectName(QStringLiteral("settingPanel"));
  setFocusPolicy(Qt::StrongFocus);
  drawer_->setObjectName(QStringLiteral("settingDrawer"));
  heading_->setObjectName(QStringLiteral("settingTitle"));
  headerClose_->setObjectName(QStringLiteral("boxClose"));
  headerClose_->setFixedSize(16, 16);
  headerClose_->setCursor(Qt::PointingHandCursor);
  headerClose_->setFlat(true);
  reset_->setProperty("danger", true);
  export_->setProperty("warning", true);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 20, 20, 20);
  header->addWidget(heading_, 1);
  header->addWidget(headerClose_);
  auto* tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(20, 0, 20, 0);
  tabRow->addWidget(tabs_);
  // The pages are added in the order of tabList_, and retranslate() sets the titles in that order
  // too, because selectTab() uses a single index for strip and stack.
  pages_->addWidget(buildThemePage());
  pages_->addWidget(buildAdvancedPage());
  pages_->addWidget(buildAboutPage());
  // The bindings capture the field pointers, which the page builders above have just set.
  bindFields();

  auto* buttons = new QHBoxLayout(footer_);
  buttons->setContentsMargins(20, 20, 20, 20);
  buttons->setSpacing(12);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  buttons->addWidget(reset_);
  buttons->addWidget(export_);
  buttons->addWidget(save_);

  auto* layout = new QVBoxLayout(drawer_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(separator(drawer_));
  layout->addLayout(tabRow);
  layout->addWidget(pages_, 1);
  layout->addWidget(footerLine_);
  layout->addWidget(footer_);

  connect(tabs_, &TabStrip::tabClicked, this, [this](int index) { selectTab(tabList_.at(index)); });
  connect(headerClose_, &QPushButton::clicked, this, [this] { onSetVisible(false); });
  connect(close_, &QPushButton::clicked, this, [this] { onSetVisible(false); });
  connect(reset_, &QPushButton::clicked, this, &Setting::onResetConfig);
  connect(export_, &QPushButton::clicked, this, &Setting::onExportConfig);
  connect(save_, &QPushButton::clicked, this, &Setting::onSaveConfig);
  // A reload brings a new fallback for a cleared colour. The fields of a hidden drawer can wait,
  // since onSetVisible() refreshes them on opening.
  connect(&state_, &AppState::sysConfigChanged, this, [this] {
    loadedColor_ = QString::fromStdString(state_.sysConfig().theme.themeColor);
    if (isVisible()) refresh();
  });
  // Made when first opened, usually well after the settings were loaded.
  if (state_.sysConfigLoaded()) {
    loadedColor_ = QString::fromStdString(state_.sysConfig().theme.themeColor);
  }

  slide_.setDuration(300);
  slide_.setEasingCurve(QEasingCurve::OutCubic);
  // One value drives both effects: place() turns progress_ into the drawer's position and
  // paintEvent() into the strength of the dimming.
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toReal();
    place();
    update();
  });
  spinner_.setStartValue(0);
  spinner_.setEndValue(360);
  spinner_.setDuration(1000);
  // Runs until setSaveLoading() stops it.
  spinner_.setLoopCount(-1);
  connect(&spinner_, &QVariantAnimation::valueChanged, this, &Setting::updateSpinner);

  // No layout sizes this overlay. It learns of a new window size through eventFilter() and then
  // fits itself to the parent in place().
  parent->installEventFilter(this);
  selectTab(tabActive_);
  retranslate();
  hide();
}

QWidget* Setting::buildThemePage() {
  auto* page = new QWidget;
  languageLabel_ = formLabel(page);
  language_ = comboBox(page);
  // Each language is named in itself, so retranslate() leaves these items alone.
  language_->addItem(QStringLiteral("中文"), QStringLiteral("zh-CN"));
  language_->addItem(QStringLiteral("English"), QStringLiteral("en-US"));
  themeLabel_ = formLabel(page);
  theme_ = comboBox(page);
  // The items carry their stored value and start without a text. retranslate() names them by
  // position, so the order here has to match the order there.
  for (const char* value : {"system", "light", "dark"}) theme_->addItem(QString(), QString(value));
  colorLabel_ = formLabel(page);
  auto* colorField = new QWidget(page);
  // The panel opens over the drawer rather than inside the scrolling page, where the viewport
  // would cut it off.
  picker_ = new ColorPicker(drawer_, colorField);
  swatch_ = new ColorSwatch(colorField);
  colorText_ = new QLabel(colorField);
  colorText_->setObjectName(QStringLiteral("colorText"));
  QFont mono = pixelFont(font(), 12);
  mono.setFamily(QStringLiteral("monospace"));
  // If there is no family of the name above, the hint makes Qt look for another fixed-width font.
  mono.setStyleHint(QFont::Monospace);
  colorText_->setFont(mono);
  auto* colorRow = new QHBoxLayout(colorField);
  colorRow->setContentsMargins(0, 0, 0, 0);
  colorRow->setSpacing(12);
  colorRow->addWidget(picker_);
  colorRow->addWidget(swatch_);
  colorRow->addWidget(colorText_);
  colorRow->addStretch(1);

  auto* form = new QVBoxLayout(page);
  // The tab strip's own 15 px, then the form's 10 px above and below.
  form->setContentsMargins(20, 25, 20, 30);
  form->setSpacing(24);
  form->addLayout(topAlignedRow(languageLabel_, language_));
  form->addLayout(topAlignedRow(themeLabel_, theme_));
  form->addLayout(topAlignedRow(colorLabel_, colorField));
  form->addStretch(1);

  return scrollPage(page, pages_);
}

QWidget* Setting::buildAdvancedPage() {
  auto* page = new QWidget;
  removeLabel_ = formLabel(page);
  auto* removeField = new QWidget(page);
  removeDuplicates_ = new Switch(removeField);
  removeNote_ = richLabel(removeField);
  removeNote_->setObjectName(QStringLiteral("settingNote"));
  removeNote_->setFont(pixelFont(font(), 12));
  auto* switchRow = new QHBoxLayout;
  switchRow->setContentsMargins(0, 6, 0, 6);
  switchRow->addWidget(removeDuplicates_, 0, Qt::AlignVCenter);
  switchRow->addStretch(1);
  auto* removeColumn = new QVBoxLayout(removeField);
  removeColumn->setContentsMargins(0, 0, 0, 0);
  removeColumn->setSpacing(6);
  removeColumn->addLayout(switchRow);
  removeColumn->addWidget(removeNote_);

  hostLabel_ = formLabel(page);
  hostPath_ = new QLineEdit(page);
  hostPath_->setObjectName(QStringLiteral("hostPath"));
  hostPath_->setReadOnly(true);
  dataLabel_ = formLabel(page);
  dataPath_ = new QLineEdit(page);
  dataPath_->setObjectName(QStringLiteral("dataPath"));
  dataPath_->setReadOnly(true);
  exportLabel_ = formLabel(page);
  exportType_ = comboBox(page);
  // As with the themes, retranslate() supplies the texts by position.
  for (const char* value : {"default", "json", "yaml"}) {
    exportType_->addItem(QString(), QString(value));
  }

  auto* form = new QVBoxLayout(page);
  form->setContentsMargins(20, 25, 20, 30);
  form->setSpacing(24);
  form->addLayout(topAlignedRow(removeLabel_, removeField));
  form->addLayout(topAlignedRow(hostLabel_, hostPath_));
  form->addLayout(topAlignedRow(dataLabel_, dataPath_));
  form->addLayout(topAlignedRow(exportLabel_, exportType_));
  form->addStretch(1);

  return scrollPage(page, pages_);
}

QWidget* Setting::buildAboutPage() {
  auto* page = new QWidget;
  aboutCard_ = new QWidget(page);
  aboutCard_->setObjectName(QStringLiteral("aboutCard"));
  aboutCard_->setAttribute(Qt::WA_StyledBackground);
  // Makes Qt send the HoverEnter and HoverLeave events that eventFilter() waits for.
  aboutCard_->setAttribute(Qt::WA_Hover);
  aboutCard_->setMaximumWidth(500);
  auto* shadow = new QGraphicsDropShadowEffect(aboutCard_);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 20));
  aboutCard_->setGraphicsEffect(shadow);
  // The raised look under the pointer, eased in and out.
  auto* lift = new QVariantAnimation(aboutCard_);
  lift->setDuration(300);
  lift->setStartValue(0.0);
  lift->setEndValue(1.0);
  // Over the run the blur grows from 12 to 20, the offset from 2 to 4 and the alpha from 20 to 31,
  // so the start equals the resting look set above. With the shadow as context, the connection
  // ends when the effect is destroyed.
  connect(lift, &QVariantAnimation::valueChanged, shadow, [shadow](const QVariant& value) {
    const qreal t = value.toReal();
    shadow->setBlurRadius(12 + 8 * t);
    shadow->setOffset(0, 2 + 2 * t);
    shadow->setColor(QColor(0, 0, 0, qRound(255 * (0.08 + 0.04 * t))));
  });
  lift_ = lift;
  aboutCard_->installEventFilter(this);

  // Logo section.
  logo_ = new QLabel(aboutCard_);
  logo_->setObjectName(QStringLiteral("aboutLogo"));
  logo_->setFixedSize(80, 80);
  logo_->setAlignment(Qt::AlignCenter);
  auto* name = new QLabel(QStringLiteral("zun"), aboutCard_);
  QFont nameFont = pixelFont(font(), 32, QFont::Bold);
  nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  name->setFont(nameFont);
  name->setAlignment(Qt::AlignCenter);
  tagline_ = new QLabel(aboutCard_);
  tagline_->setObjectName(QStringLiteral("aboutTagline"));
  tagline_->setFont(pixelFont(font(), 14, QFont::Light));
  tagline_->setAlignment(Qt::AlignCenter);
  auto* logoSection = new QVBoxLayout;
  logoSection->setContentsMargins(20, 40, 20, 40);
  logoSection->setSpacing(0);
  logoSection->addWidget(logo_, 0, Qt::AlignHCenter);
  logoSection->addSpacing(20);
  logoSection->addWidget(name);
  logoSection->addSpacing(8);
  logoSection->addWidget(tagline_);

  // Information section: glyph, then label over value.
  QFont labelFont = pixelFont(font(), 12, QFont::Medium);
  labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  // Puts the glyph in a column of its own, so that a wrapped value stays aligned under its title.
  // The value may be null, and then the gap is not used either.
  auto infoRow = [&](const QString& glyph, QLabel* title, QWidget* value, int gap) {
    auto* icon = new QLabel(aboutCard_);
    icon->setFixedSize(20, 20);
    // Just the name of the glyph is kept here. setTheme() goes through infoGlyphs_ and draws the
    // pixmap for the current pixel ratio.
    icon->setProperty("glyph", glyph);
    infoGlyphs_.append(icon);
    title->setFont(labelFont);
    auto* glyphColumn = new QVBoxLayout;
    glyphColumn->setContentsMargins(0, 2, 0, 0);
    glyphColumn->addWidget(icon);
    glyphColumn->addStretch(1);
    auto* textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    textColumn->addWidget(title);
    if (value) {
      textColumn->addSpacing(gap);
      textColumn->addWidget(value);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addLayout(glyphColumn);
    row->addLayout(textColumn, 1);
    return row;
  };
  introTitle_ = new QLabel(aboutCard_);
  intro_ = richLabel(aboutCard_);
  intro_->setObjectName(QStringLiteral("aboutIntro"));
  techTitle_ = new QLabel(aboutCard_);
  auto* tech = richLabel(aboutCard_);
  tech->setText(withLineHeight(QStringLiteral("Qt 6 + Qt Widgets + QScintilla"), 22));
  platformsTitle_ = new QLabel(aboutCard_);
  auto* platforms = new QWidget(aboutCard_);
  auto* tagRow = new QHBoxLayout(platforms);
  tagRow->setContentsMargins(0, 0, 0, 0);
  tagRow->setSpacing(8);
  for (const QString& platform :
       {QStringLiteral("Windows"), QStringLiteral("macOS"), QStringLiteral("Linux")}) {
    auto* tag = new QLabel(platform, platforms);
    tag->setObjectName(QStringLiteral("platformTag"));
    tagRow->addWidget(tag);
  }
  tagRow->addStretch(1);
  version_ = new QLabel(aboutCard_);
  // retranslate() puts a coloured span for the version number into this label.
  version_->setTextFormat(Qt::RichText);
  auto* info = new QVBoxLayout;
  info->setContentsMargins(24, 30, 24, 30);
  info->setSpacing(24);
  info->addLayout(infoRow(QStringLiteral("info-circle"), introTitle_, intro_, 6));
  info->addLayout(infoRow(QStringLiteral("code"), techTitle_, tech, 6));
  info->addLayout(infoRow(QStringLiteral("globe"), platformsTitle_, platforms, 4));
  // Title and value share one label in this row, so there is no separate value widget.
  info->addLayout(infoRow(QStringLiteral("tag"), version_, nullptr, 0));

  // Footer section.
  aboutLine_ = separator(aboutCard_);
  auto* credit = new QLabel(QStringLiteral("© 2026 zun · ") + kVersion, aboutCard_);
  credit->setFont(pixelFont(font(), 12));
  credit->setAlignment(Qt::AlignCenter);
  auto* footerSection = new QVBoxLayout;
  footerSection->setContentsMargins(24, 20, 24, 20);
  footerSection->setSpacing(0);
  footerSection->addWidget(aboutLine_);
  footerSection->addSpacing(20);
  footerSection->addWidget(credit);

  auto* card = new QVBoxLayout(aboutCard_);
  card->setContentsMargins(0, 0, 0, 0);
  card->setSpacing(0);
  card->addLayout(logoSection);
  card->addLayout(info);
  card->addLayout(footerSection);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(20, 15, 20, 20);
  // Centred, and as wide as the page allows up to its own maximum.
  auto* centred = new QHBoxLayout;
  centred->addStretch(0);
  centred->addWidget(aboutCard_, 1);
  centred->addStretch(0);
  layout->addLayout(centred);
  layout->addStretch(1);
  return scrollPage(page, pages_);
}

// Opening slides the drawer in, closing is immediate. Closing also ends the busy state and shuts
// the colour panel, which takes its filter off the application.
void Setting::onSetVisible(bool visible) {
  if (!visible) {
    setSaveLoading(false);
    picker_->closePanel();
    // Stopped before progress_ is reset, so that a slide still running cannot move it on again.
    slide_.stop();
    progress_ = 0.0;
    hide();
    return;
  }
  // The fields are brought up to date before anything is shown, and also when the drawer is
  // already open, in which case it is not slid in a second time.
  refresh();
  if (!isVisible()) {
    progress_ = 0.0;
    // With progress_ at 0 the drawer lies just outside the right edge, so it does not flash up in
    // its final place before the slide begins.
    place();
    raise();
    show();
    slide_.stop();
    slide_.setStartValue(0.0);
    slide_.setEndValue(1.0);
    slide_.start();
  }
  // Without the focus, Escape would not reach keyPressEvent().
  setFocus();
}

// Adding a setting to the drawer: its field on a page, and one line here.
void Setting::bindFields() {
  // The type of a field has to suit its member: text for lists, lines and the picker, a bool for a
  // switch. On a mismatch std::get throws as soon as refresh() shows the value.
  bind("theme.language", language_);
  bind("theme.theme", theme_);
  bind("theme.themeColor", picker_);
  bind("advanced.removeDuplicates", removeDuplicates_);
  bind("advanced.hostPath", hostPath_);
  bind("advanced.dataPath", dataPath_);
  bind("advanced.exportType", exportType_);
}

const SettingMember& Setting::bind(std::string_view key,
                                   std::function<void(const SettingValue&)> show) {
  const SettingMember* member = find_config_member(key);
  // A key with no member is a programming error.
  Q_ASSERT(member);
  bindings_.push_back({member, std::move(show)});
  // The typed overloads keep this reference in their handlers and bindings_ keeps the pointer, so
  // the member has to outlive the drawer.
  return *member;
}

// A drop-down list of a text member: its items carry the values.
void Setting::bind(std::string_view key, QComboBox* box) {
  const SettingMember& member = bind(key, [box](const SettingValue& value) {
    selectData(box, QString::fromStdString(std::get<std::string>(value)));
  });
  connect(box, &QComboBox::currentIndexChanged, this, [this, box, &member](int index) {
    // An index of -1 means that nothing is selected and is not an edit. Otherwise the item's data
    // is stored and not its text: choosing the third theme stores "dark" in any language.
    if (index >= 0) edit(member, box->itemData(index).toString().toStdString());
  });
}

void Setting::bind(std::string_view key, Switch* toggle) {
  const SettingMember& member = bind(key, [toggle](const SettingValue& value) {
    // setChecked() would emit toggled(), and a mere refresh would be stored as an edit.
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(std::get<bool>(value));
  });
  connect(toggle, &QAbstractButton::toggled, this, [this, &member](bool on) { edit(member, on); });
}

// A text shown read-only, from its start.
void Setting::bind(std::string_view key, QLineEdit* field) {
  // No signal is connected, so these fields show the record but do not write to it. Moving the
  // cursor to the start keeps the beginning of a long path in view.
  bind(key, [field](const SettingValue& value) {
    field->setText(QString::fromStdString(std::get<std::string>(value)));
    field->setCursorPosition(0);
  });
}

void Setting::bind(std::string_view key, ColorPicker* picker) {
  const SettingMember& member = bind(key, [this, picker](const SettingValue& value) {
    const QString color = QString::fromStdString(std::get<std::string>(value));
    // This needs no blocker, because ColorPicker::setValue() emits nothing.
    picker->setValue(color);
    showColor(color);
  });
  connect(picker, &ColorPicker::picked, this, [this, &member](const QString& value) {
    edit(member, value.toStdString());
    // The picker repaints just itself, so the swatch and the text beside it are updated here.
    showColor(value);
  });
}

// The two keys singled out here have to be the same ones as in edit(). Otherwise a field would
// show one copy of a value and change another.
SettingValue Setting::working(const SettingMember& member) const {
  if (member.key == "theme.language") return state_.language().toStdString();
  if (member.key == "theme.theme") return state_.theme().toStdString();
  return member.get(state_.sysConfig());
}

void Setting::edit(const SettingMember& member, const SettingValue& value) {
  if (member.key == "theme.language") {
    state_.setLanguage(QString::fromStdString(std::get<std::string>(value)));
  } else if (member.key == "theme.theme") {
    state_.setTheme(QString::fromStdString(std::get<std::string>(value)));
  } else {
    // Changes the loaded record in memory, the same one that onSaveConfig() later passes on.
    member.set(state_.sysConfig(), value);
  }
}

// The fields show the working copies and the loaded record as they are now, saved or not.
void Setting::refresh() {
  for (const Binding& binding : bindings_) binding.show(working(*binding.member));
}

void Setting::showColor(const QString& color) {
  swatch_->setColor(color);
  colorText_->setText(color);
}

void Setting::selectTab(const QString& key) {
  const int index = int(tabList_.indexOf(key));
  // An unknown key leaves the current tab as it is.
  if (index < 0) return;
  tabActive_ = key;
  tabs_->setCurrent(index);
  pages_->setCurrentIndex(index);
  // The colour panel floats above the pages and would stay in view over the new one.
  picker_->closePanel();
  updateFooter();
}

void Setting::updateFooter() {
  const bool about = tabActive_ == kAboutTab;
  // The line and the footer disappear together, and the layout gives their height to the page.
  footerLine_->setVisible(!about);
  footer_->setVisible(!about);
  export_->setVisible(tabActive_ == kAdvancedTab);
}

void Setting::onSaveConfig() {
  if (saveLoading_) return;
  // Set before the request goes out: if the callback were to run at once, it would still be the
  // last to touch the busy state.
  setSaveLoading(true);
  Config& config = state_.sysConfig();
  // Language and theme are edited in the app state and not in the record, so they have to be
  // copied in here. Without this step the record would go out with its old values.
  config.theme.theme = state_.theme().toStdString();
  config.theme.language = state_.language().toStdString();
  // The record needs a colour: a cleared one saves as the colour the settings had.
  if (config.theme.themeColor.empty()) config.theme.themeColor = loadedColor_.toStdString();
  // The answer may arrive after the drawer has been destroyed. The QPointer is null by then, where
  // a captured this would dangle.
  QPointer<Setting> self(this);
  state_.onUpdateConfig(config, [self](bool) {
    // The drawer closes whichever result is reported.
    if (!self) return;
    self->setSaveLoading(false);
    self->onSetVisible(false);
  });
}

void Setting::onResetConfig() {
  if (saveLoading_) return;
  setSaveLoading(true);
  // The defaults arrive later, with the reload that follows the reset.
  state_.onResetConfig();
  setSaveLoading(false);
  onSetVisible(false);
}

void Setting::onExportConfig() {
  if (saveLoading_) return;
  setSaveLoading(true);
  QPointer<Setting> self(this);
  state_.onExportConfig([self](bool) {
    // Unlike after a save, the drawer stays open.
    if (self) self->setSaveLoading(false);
  });
}

void Setting::setSaveLoading(bool loading) {
  saveLoading_ = loading;
  // The buttons that start a request are disabled together. The close button is left out, so the
  // drawer can be left while a request is running.
  for (QPushButton* button : {reset_, export_, save_}) button->setEnabled(!loading);
  if (loading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  // A stopped animation reports no further values, so the last mark has to be taken off the
  // buttons by this call.
  updateSpinner();
}

void Setting::updateSpinner() {
  QIcon icon;
  if (saveLoading_) {
    const QPixmap mark = spinnerPixmap(spinner_.currentValue().toInt(), devicePixelRatioF());
    icon.addPixmap(mark, QIcon::Normal);
    // The buttons are disabled while the mark turns. Without a pixmap for that state, Qt would
    // derive a greyed one from the normal pixmap.
    icon.addPixmap(mark, QIcon::Disabled);
  }
  // When nothing is running the icon is empty, which removes the mark.
  for (QPushButton* button : {reset_, export_, save_}) button->setIcon(icon);
}

void Setting::place() {
  setGeometry(parentWidget()->rect());
  uncoverWindowClose(this);
  // The drawer keeps its full width and is merely moved. Half way in a window 1200 px wide, 250 px
  // are shown: it starts at x = 950 and its right half lies outside.
  const int shown = qRound(kDrawerWidth * progress_);
  drawer_->setGeometry(width() - shown, 0, kDrawerWidth, height());
}

void Setting::setTheme(const Palette& palette) {
  palette_ = palette;
  tabs_->setTheme(palette);
  picker_->setTheme(palette);
  removeDuplicates_->setColors(palette.accent, palette.border);
  // Icons are drawn as pixmaps for the pixel ratio in force at this moment.
  const qreal ratio = devicePixelRatioF();
  headerClose_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette.info, 16, ratio)));
  logo_->setPixmap(iconPixmap(QStringLiteral("document"), kInfoGlyph, 40, ratio));
  for (QLabel* glyph : infoGlyphs_) {
    glyph->setPixmap(iconPixmap(glyph->property("glyph").toString(), kInfoGlyph, 20, ratio));
  }
  QColor soft = palette.text;
  soft.setAlphaF(0.9);
  tagline_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(soft)));
  // paintEvent() fills the drawer's background from palette_, so the overlay itself has to be
  // repainted as well.
  update();
}

// Runs from the constructor and at each language change, and it needs the pages to be built.
void Setting::retranslate() {
  heading_->setText(zt("系统设置"));
  headerClose_->setToolTip(zt("关闭"));
  tabs_->setTitles({zt("主题配置"), zt("高级功能"), zt("关于软件")});
  close_->setText(zt("关闭"));
  reset_->setText(zt("重置"));
  export_->setText(zt("导出"));
  save_->setText(zt("保存"));

  languageLabel_->setText(zt("系统语言"));
  language_->setPlaceholderText(zt("请选择语言"));
  themeLabel_->setText(zt("主题"));
  theme_->setPlaceholderText(zt("请选择主题"));
  // Replaces the texts by position, in the order system, light, dark from buildThemePage(). The
  // stored values and the selection are not touched.
  theme_->setItemText(0, zt("跟随系统"));
  theme_->setItemText(1, zt("浅色"));
  theme_->setItemText(2, zt("深色"));
  colorLabel_->setText(zt("主题颜色"));
  picker_->panel()->retranslate();

  removeLabel_->setText(zt("移除重复项"));
  removeNote_->setText(
      withLineHeight(zt("开启后，在合并 host 配置时会自动移除系统配置中重复的条目"), 18));
  hostLabel_->setText(zt("主机路径"));
  hostPath_->setPlaceholderText(zt("请输入主机路径"));
  dataLabel_->setText(zt("数据路径"));
  dataPath_->setPlaceholderText(zt("请输入数据路径"));
  exportLabel_->setText(zt("导出配置"));
  exportType_->setPlaceholderText(zt("请选择导出配置"));
  // The order is that of buildAdvancedPage(): default, json, yaml.
  exportType_->setItemText(0, zt("默认"));
  exportType_->setItemText(1, zt("JSON"));
  exportType_->setItemText(2, zt("YAML"));

  tagline_->setText(zt("Host 文件管理工具"));
  // Upper case shows in languages that have it; Chinese text passes through unchanged.
  introTitle_->setText(zt("软件简介").toUpper());
  intro_->setText(
      withLineHeight(zt("zun 是一款用于管理 host 文件的软件，支持 Windows、Mac、Linux系统。"
                        "基于 Qt 6 Widgets 与 QScintilla 构建，可跨平台运行。"),
                     22));
  techTitle_->setText(zt("技术栈").toUpper());
  platformsTitle_->setText(zt("支持平台").toUpper());
  // The label reads its text as markup, so the translated part is escaped before the span is
  // added.
  version_->setText(zt("软件版本").toUpper().toHtmlEscaped() + QStringLiteral("： ") +
                    QStringLiteral("<span style=\"font-size:16px; font-weight:600; "
                                   "color:#667eea;\">%1</span>")
                        .arg(kVersion));
}

void Setting::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The window's own corners: rounded, or square while it is maximised.
  const qreal corner = windowCornerRadius(this);
  QPainterPath window;
  window.addRoundedRect(QRectF(rect()), corner, corner);
  // The dimming grows with the slide: alpha 64 half way and 128, about half opaque, at the end.
  painter.fillPath(window, QColor(0, 0, 0, qRound(128 * progress_)));
  // The drawer: square on the left, rounded on the right like the window.
  const QRectF d = drawer_->geometry();
  QPainterPath panel;
  panel.moveTo(d.topLeft());
  panel.lineTo(d.right() + 1 - corner, d.top());
  // arcTo() measures angles counter-clockwise from three o'clock. Starting at 90 and sweeping -90
  // runs from the top of the corner clockwise to its right side.
  panel.arcTo(QRectF(d.right() + 1 - 2 * corner, d.top(), 2 * corner, 2 * corner), 90, -90);
  panel.lineTo(d.right() + 1, d.bottom() + 1 - corner);
  panel.arcTo(
      QRectF(d.right() + 1 - 2 * corner, d.bottom() + 1 - 2 * corner, 2 * corner, 2 * corner), 0,
      -90);
  panel.lineTo(d.left(), d.bottom() + 1);
  panel.closeSubpath();
  // The intersection keeps the panel inside the window's rounded outline while part of it still
  // lies beyond the right edge.
  painter.fillPath(panel.intersected(window), palette_.background);
}

void Setting::mousePressEvent(QMouseEvent* event) {
  // Accepted in either case, so that no press reaches the widgets underneath the overlay.
  event->accept();
  // Presses inside the drawer that no field took end here; only the dimmed part closes.
  if (drawer_->geometry().contains(event->position().toPoint())) return;
  onSetVisible(false);
}

void Setting::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape closes one layer at a time. This branch serves the case where the colour panel is
    // open but the focus is elsewhere in the drawer; with the focus, the panel handles the key
    // itself.
    if (picker_->isPanelOpen()) {
      picker_->closePanel();
    } else {
      onSetVisible(false);
    }
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool Setting::eventFilter(QObject* watched, QEvent* event) {
  // A hidden drawer does not follow the window, since onSetVisible() places it anew on opening.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  if (watched == aboutCard_ &&
      (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)) {
    // Changing the direction of a running animation makes it turn back from where it is, so the
    // shadow does not jump when the pointer leaves half way.
    lift_->setDirection(event->type() == QEvent::HoverEnter ? QAbstractAnimation::Forward
                                                            : QAbstractAnimation::Backward);
    // An animation still running has already turned round; only one that has come to rest needs a
    // start.
    if (lift_->state() != QAbstractAnimation::Running) lift_->start();
  }
  return QWidget::eventFilter(watched, event);
}

void Setting::changeEvent(QEvent* event) {
  // The texts set by retranslate() are plain strings and do not follow a language change by
  // themselves.
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
