/*
 * Shows the settings in a drawer that slides in over its parent, with the rest of the window
 * dimmed. Each field is bound by key to a configuration member: refresh() carries values into the
 * fields, and a change by the user goes through edit(), which notes it in edited_ and applies it
 * to AppState at once. Saving loads the stored settings again, lays the noted edits over them and
 * writes the result. The fields have to exist before bindFields(), and the tab keys, pages and
 * titles have to keep one order.
 */
#include "ui/overlays/settings/settings_panel.h"
#include "ui/overlays/focus_trap.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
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

#include "ui/look/fixed_colors.h"
#include "ui/look/icons.h"
#include "ui/state/app_state.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"
#include "ui/widgets/switch.h"

namespace zun::ui {
namespace {

// The drawer has this width throughout the slide; place() changes only how far it reaches into the
// window.
constexpr int kDrawerWidth = 500;

// A label and its field on one row; the label keeps to the field's first line.
QHBoxLayout* topAlignedRow(QLabel* label, QWidget* field) {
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
  // Tab goes to the page's fields, not to the page.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  // setWidget() turns the fill on; the drawer paints the background.
  content->setAutoFillBackground(false);
  wheelScrollsPage(content);
  return scroll;
}

// The signal is blocked because bind() takes currentIndexChanged for a choice by the user, and a
// refresh would be noted as an edit. A value the list does not hold gives index -1, which leaves
// the box with no selection.
void selectData(QComboBox* box, const QString& value) {
  const QSignalBlocker blocker(box);
  box->setCurrentIndex(box->findData(value));
}

// A busy mark for the footer buttons: three quarters of a circle turned by `angle` degrees.
QPixmap spinnerPixmap(int angle, qreal devicePixelRatio) {
  const int size = 14;
  // The pixel size follows the screen and the logical size stays 14: at a ratio of 1.5 the pixmap
  // has 21 by 21 pixels.
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  // drawArc() counts in sixteenths of a degree and counter-clockwise, so the negated start makes
  // the mark turn clockwise as the angle grows. The inset of 1.5 leaves room for half the pen's
  // width.
  painter.drawArc(QRectF(1.5, 1.5, size - 3, size - 3), -angle * 16, 270 * 16);
  return pixmap;
}

}  // namespace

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
      import_(footerButton(footer_, false)),
      save_(footerButton(footer_, true)) {
  setObjectName(QStringLiteral("settingPanel"));
  setFocusPolicy(Qt::StrongFocus);
  // picker_ is read when the callback runs; it does not exist yet here, as buildThemePage() makes
  // it further down. An open colour panel takes the first request to close and the drawer the
  // next.
  new FocusTrap(this, [this] {
    if (picker_->isPanelOpen()) {
      picker_->closePanel();
    } else {
      onSetVisible(false);
    }
  });
  drawer_->setObjectName(QStringLiteral("settingDrawer"));
  heading_->setObjectName(QStringLiteral("settingTitle"));
  headerClose_->setObjectName(QStringLiteral("boxClose"));
  headerClose_->setFixedSize(16, 16);
  headerClose_->setCursor(Qt::PointingHandCursor);
  headerClose_->setFlat(true);
  reset_->setProperty("danger", true);
  export_->setProperty("warning", true);
  import_->setObjectName(QStringLiteral("settingImport"));

  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 20, 20, 20);
  header->addWidget(heading_, 1);
  header->addWidget(headerClose_);
  auto* tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(20, 0, 20, 0);
  tabRow->addWidget(tabs_);
  // The order of these three is that of tabList_ and of the titles in retranslate(), because
  // selectTab() uses one index for all of them.
  pages_->addWidget(buildThemePage());
  pages_->addWidget(buildAdvancedPage());
  pages_->addWidget(buildAboutPage());
  // Comes after the pages, whose builders create the fields that are bound here.
  bindFields();

  auto* buttons = new QHBoxLayout(footer_);
  buttons->setContentsMargins(20, 20, 20, 20);
  buttons->setSpacing(12);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  buttons->addWidget(reset_);
  buttons->addWidget(export_);
  buttons->addWidget(import_);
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
  // The button only sends the request; the reset itself is done by onResetConfig().
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (!saveLoading_) emit resetRequested();
  });
  connect(export_, &QPushButton::clicked, this, &Setting::onExportConfig);
  connect(import_, &QPushButton::clicked, this, &Setting::onImportEntries);
  connect(save_, &QPushButton::clicked, this, &Setting::onSaveConfig);
  connect(&state_, &AppState::sysConfigChanged, this, [this] {
    // Noted even while the drawer is hidden: onSaveConfig() falls back on this colour when the
    // user has cleared the field.
    loadedColor_ = QString::fromStdString(state_.sysConfig().theme.themeColor);
    // A hidden drawer needs no update, since onSetVisible() refreshes the fields when it opens.
    if (!isVisible()) return;
    // Settings loaded anew (changed elsewhere, say) while the drawer is open: the user's edits go
    // over them again, and the fields show the rest as they now are.
    for (const auto& [member, value] : edited_) apply(*member, value);
    refresh();
  });
  // Made when first opened, usually well after the settings were loaded.
  if (state_.sysConfigLoaded()) {
    loadedColor_ = QString::fromStdString(state_.sysConfig().theme.themeColor);
  }

  slide_.setDuration(300);
  slide_.setEasingCurve(QEasingCurve::OutCubic);
  // place() moves the drawer, and update() repaints the dimming and the drawer's background, which
  // paintEvent() draws from progress_ and the drawer's position.
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toReal();
    place();
    update();
  });
  // One turn in a second, repeated until it is stopped. 360 looks the same as 0, so the loop has
  // no visible seam.
  spinner_.setStartValue(0);
  spinner_.setEndValue(360);
  spinner_.setDuration(1000);
  spinner_.setLoopCount(-1);
  connect(&spinner_, &QVariantAnimation::valueChanged, this, &Setting::updateSpinner);

  // The drawer covers its parent without being in a layout, so it learns of a resize only through
  // this filter.
  parent->installEventFilter(this);
  selectTab(tabActive_);
  retranslate();
  hide();
}

QWidget* Setting::buildThemePage() {
  // Made without a parent; the scroll area takes ownership of it in scrollPage().
  auto* page = new QWidget;
  languageLabel_ = formLabel(page);
  language_ = comboBox(page);
  for (const Language& language : interfaceLanguages()) {
    // Each language is listed under its own name, so retranslate() leaves these items alone. The
    // code is the item data that selectData() looks for.
    language_->addItem(QString::fromUtf8(language.nativeName), QLatin1String(language.code));
  }
  themeLabel_ = formLabel(page);
  theme_ = comboBox(page);
  // The items hold the stored values as data and get their texts in retranslate() by position, so
  // a change of order here needs the same change there.
  for (const char* value : {"system", "light", "dark"}) theme_->addItem(QString(), QString(value));
  colorLabel_ = formLabel(page);
  auto* colorField = new QWidget(page);
  picker_ = new ColorPicker(drawer_, colorField);
  swatch_ = new ColorSwatch(colorField);
  colorText_ = new QLabel(colorField);
  colorText_->setObjectName(QStringLiteral("colorText"));
  QFont mono = pixelFont(font(), 12);
  mono.setFamily(QStringLiteral("monospace"));
  // The hint lets Qt choose another fixed-width font where no family of that name is installed.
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
  // Has to be set before bindFields(), which connects no edit handler to a read-only field.
  hostPath_->setReadOnly(true);
  dataLabel_ = formLabel(page);
  dataPath_ = new QLineEdit(page);
  dataPath_->setObjectName(QStringLiteral("dataPath"));
  dataPath_->setReadOnly(true);
  exportLabel_ = formLabel(page);
  exportType_ = comboBox(page);
  // Stored values in the order of the texts that retranslate() sets at 0, 1 and 2; the same holds
  // for the write scope and elevation lists below.
  for (const char* value : {"default", "json", "yaml"}) {
    exportType_->addItem(QString(), QString(value));
  }

  afterWriteLabel_ = formLabel(page);
  auto* afterWriteField = new QWidget(page);
  afterWrite_ = new QLineEdit(afterWriteField);
  afterWrite_->setObjectName(QStringLiteral("afterWriteCommand"));
  afterWrite_->setMinimumHeight(32);
  afterWriteNote_ = richLabel(afterWriteField);
  afterWriteNote_->setObjectName(QStringLiteral("settingNote"));
  afterWriteNote_->setFont(pixelFont(font(), 12));
  auto* afterWriteColumn = new QVBoxLayout(afterWriteField);
  afterWriteColumn->setContentsMargins(0, 0, 0, 0);
  afterWriteColumn->setSpacing(6);
  afterWriteColumn->addWidget(afterWrite_);
  afterWriteColumn->addWidget(afterWriteNote_);

  writeScopeLabel_ = formLabel(page);
  auto* writeScopeField = new QWidget(page);
  writeScope_ = comboBox(writeScopeField);
  writeScope_->setObjectName(QStringLiteral("writeScope"));
  for (const char* value : {"file", "block"}) writeScope_->addItem(QString(), QString(value));
  writeScopeNote_ = richLabel(writeScopeField);
  writeScopeNote_->setObjectName(QStringLiteral("settingNote"));
  writeScopeNote_->setFont(pixelFont(font(), 12));
  auto* writeScopeColumn = new QVBoxLayout(writeScopeField);
  writeScopeColumn->setContentsMargins(0, 0, 0, 0);
  writeScopeColumn->setSpacing(6);
  writeScopeColumn->addWidget(writeScope_);
  writeScopeColumn->addWidget(writeScopeNote_);

  elevationLabel_ = formLabel(page);
  elevation_ = comboBox(page);
  elevation_->setObjectName(QStringLiteral("elevation"));
  for (const char* value : {"auto", "polkit", "sudo"}) {
    elevation_->addItem(QString(), QString(value));
  }

  auto* form = new QVBoxLayout(page);
  form->setContentsMargins(20, 25, 20, 30);
  form->setSpacing(24);
  form->addLayout(topAlignedRow(removeLabel_, removeField));
  form->addLayout(topAlignedRow(hostLabel_, hostPath_));
  form->addLayout(topAlignedRow(dataLabel_, dataPath_));
  form->addLayout(topAlignedRow(exportLabel_, exportType_));
  form->addLayout(topAlignedRow(trayLabel_, buildTrayField(page)));
  form->addLayout(topAlignedRow(afterWriteLabel_, afterWriteField));
  form->addLayout(topAlignedRow(writeScopeLabel_, writeScopeField));
  form->addLayout(topAlignedRow(elevationLabel_, elevation_));
  form->addStretch(1);

  return scrollPage(page, pages_);
}

QWidget* Setting::buildTrayField(QWidget* page) {
  trayLabel_ = formLabel(page);
  auto* field = new QWidget(page);
  keepInTray_ = new Switch(field);
  keepInTray_->setObjectName(QStringLiteral("keepInTray"));
  trayCaption_ = new QLabel(field);
  trayNote_ = richLabel(field);
  trayNote_->setObjectName(QStringLiteral("settingNote"));
  trayNote_->setFont(pixelFont(font(), 12));
  auto* switchRow = new QHBoxLayout;
  switchRow->setContentsMargins(0, 6, 0, 6);
  switchRow->setSpacing(10);
  switchRow->addWidget(keepInTray_, 0, Qt::AlignVCenter);
  switchRow->addWidget(trayCaption_, 1, Qt::AlignVCenter);
  auto* column = new QVBoxLayout(field);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addLayout(switchRow);
  column->addWidget(trayNote_);
  return field;
}

QWidget* Setting::buildAboutPage() {
  about_ = new AboutPage;
  return scrollPage(about_, pages_);
}

// Opening slides in, closing is immediate. Either way the noted edits are dropped, so a session
// starts with none. Opening a drawer that is already open only refreshes its fields and takes the
// focus again.
void Setting::onSetVisible(bool visible) {
  edited_.clear();
  if (!visible) {
    setSaveLoading(false);
    picker_->closePanel();
    // The slide stops before the progress is reset, as a further step of it would write progress_
    // again.
    slide_.stop();
    progress_ = 0.0;
    hide();
    return;
  }
  refresh();
  if (!isVisible()) {
    progress_ = 0.0;
    // At progress 0 the drawer lies just beyond the right edge, so placing it before show() keeps
    // it from flashing up at its old position.
    place();
    raise();
    show();
    slide_.stop();
    slide_.setStartValue(0.0);
    slide_.setEndValue(1.0);
    slide_.start();
  }
  // The focus goes to the panel itself, so keyPressEvent() gets Escape and the tab shortcuts
  // before any field has been clicked.
  setFocus();
}

// Adding a setting to the drawer: its field on a page, and one line here.
void Setting::bindFields() {
  bind("theme.language", language_);
  bind("theme.theme", theme_);
  bind("theme.themeColor", picker_);
  bind("advanced.removeDuplicates", removeDuplicates_);
  bind("advanced.hostPath", hostPath_);
  bind("advanced.dataPath", dataPath_);
  bind("advanced.exportType", exportType_);
  bind("advanced.keepRunningInTray", keepInTray_);
  bind("advanced.afterWriteCommand", afterWrite_);
  bind("advanced.writeScope", writeScope_);
  bind("advanced.elevation", elevation_);
}

const SettingMember& Setting::bind(std::string_view key,
                                   std::function<void(const SettingValue&)> show) {
  const SettingMember* member = find_config_member(key);
  // A key with no member is a programming error.
  Q_ASSERT(member);
  // refresh() calls the stored function whenever the field has to show its value. The other
  // overloads keep a reference to the returned member in their signal handlers, so the member has
  // to outlive the drawer.
  bindings_.push_back({member, std::move(show)});
  return *member;
}

// A drop-down list of a text member: its items carry the values.
void Setting::bind(std::string_view key, QComboBox* box) {
  const SettingMember& member = bind(key, [box](const SettingValue& value) {
    selectData(box, QString::fromStdString(std::get<std::string>(value)));
  });
  connect(box, &QComboBox::currentIndexChanged, this, [this, box, &member](int index) {
    // Index -1 means that the box has no selection, which is not a value to store.
    if (index >= 0) edit(member, box->itemData(index).toString().toStdString());
  });
}

void Setting::bind(std::string_view key, Switch* toggle) {
  const SettingMember& member = bind(key, [toggle](const SettingValue& value) {
    // setChecked() emits toggled when the state changes, and without the blocker a refresh would
    // count as an edit.
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(std::get<bool>(value));
  });
  connect(toggle, &QAbstractButton::toggled, this, [this, &member](bool on) { edit(member, on); });
}

// A text, shown from its start; edited by the user unless the field is read-only.
void Setting::bind(std::string_view key, QLineEdit* field) {
  const SettingMember& member = bind(key, [field](const SettingValue& value) {
    field->setText(QString::fromStdString(std::get<std::string>(value)));
    field->setCursorPosition(0);
  });
  if (field->isReadOnly()) return;
  // textEdited comes from the user's typing and not from setText(), so the function above needs no
  // blocker.
  connect(field, &QLineEdit::textEdited, this,
          [this, &member](const QString& text) { edit(member, text.toStdString()); });
}

void Setting::bind(std::string_view key, ColorPicker* picker) {
  // The picker has a swatch and a text beside it that do not follow it by themselves, so
  // showColor() is called both on a refresh and on a pick.
  const SettingMember& member = bind(key, [this, picker](const SettingValue& value) {
    const QString color = QString::fromStdString(std::get<std::string>(value));
    picker->setValue(color);
    showColor(color);
  });
  connect(picker, &ColorPicker::picked, this, [this, &member](const QString& value) {
    edit(member, value.toStdString());
    showColor(value);
  });
}

// Language and theme have live values of their own in AppState, apart from the configuration
// record; the other members are read from the record. apply() makes the same split, and
// onSaveConfig() copies the two back before it writes.
SettingValue Setting::working(const SettingMember& member) const {
  if (member.key == "theme.language") return state_.language().toStdString();
  if (member.key == "theme.theme") return state_.theme().toStdString();
  return member.get(state_.sysConfig());
}

void Setting::edit(const SettingMember& member, const SettingValue& value) {
  // A member has at most one noted edit, the latest: choosing light and then dark leaves only
  // dark. Comparing addresses is enough, since a field passes the same member object each time.
  std::erase_if(edited_, [&](const auto& done) { return done.first == &member; });
  edited_.emplace_back(&member, value);
  apply(member, value);
}

// The value has to hold the type of its member: std::get throws when a text member is given a
// bool.
void Setting::apply(const SettingMember& member, const SettingValue& value) {
  if (member.key == "theme.language") {
    state_.setLanguage(QString::fromStdString(std::get<std::string>(value)));
  } else if (member.key == "theme.theme") {
    state_.setTheme(QString::fromStdString(std::get<std::string>(value)));
  } else {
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

// An unknown key changes nothing, so tabActive_ stays a key of tabList_, on which keyPressEvent()
// relies. The colour panel is closed because its field may no longer be on the page in view.
void Setting::selectTab(const QString& key) {
  const int index = int(tabList_.indexOf(key));
  if (index < 0) return;
  tabActive_ = key;
  tabs_->setCurrent(index);
  pages_->setCurrentIndex(index);
  picker_->closePanel();
  updateFooter();
}

// The about page has nothing to save, so the footer goes away with its line. Export and import
// appear only on the advanced page.
void Setting::updateFooter() {
  const bool about = tabActive_ == kAboutTab;
  footerLine_->setVisible(!about);
  footer_->setVisible(!about);
  export_->setVisible(tabActive_ == kAdvancedTab);
  import_->setVisible(tabActive_ == kAdvancedTab);
}

// Runs in two steps that finish later: the stored settings are loaded, then the merged record is
// written. The busy flag set here turns away a second save, a reset, an export or an import in
// between.
void Setting::onSaveConfig() {
  if (saveLoading_) return;
  setSaveLoading(true);
  // The callbacks may come after the drawer has been destroyed; the QPointer is null by then and
  // they return.
  QPointer<Setting> self(this);
  // The settings as stored now, with the user's edits over them: a setting changed elsewhere
  // since the drawer opened is never written back as it was.
  state_.onGetConfig([self](bool) {
    if (!self) return;
    for (const auto& [member, value] : self->edited_) self->apply(*member, value);
    Config& config = self->state_.sysConfig();
    // Language and theme were applied to AppState and not to the record, so they are copied in
    // before the write.
    config.theme.theme = self->state_.theme().toStdString();
    config.theme.language = self->state_.language().toStdString();
    // The record needs a colour: a cleared one saves as the colour the settings had.
    if (config.theme.themeColor.empty()) config.theme.themeColor = self->loadedColor_.toStdString();
    // Written now: the reload after the write shows them as stored.
    self->edited_.clear();
    self->state_.onUpdateConfig(config, [self](bool) {
      if (!self) return;
      self->setSaveLoading(false);
      self->onSetVisible(false);
    });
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
  // Unlike a save, an export leaves the drawer open and the noted edits in place; only the busy
  // state ends.
  state_.onExportConfig([self](bool) {
    if (self) self->setSaveLoading(false);
  });
}

void Setting::onImportEntries() {
  if (saveLoading_) return;
  const QString path = state_.onChooseImportFile();
  // An empty path means that no file was chosen; the drawer stays open with its edits.
  if (path.isEmpty()) return;
  // The preview opens over the window, where the imported entry is selected afterwards.
  onSetVisible(false);
  state_.onImportFiles({path});
}

// The one place that changes the busy state, so the flag, the buttons and the spinner stay in
// step. Both close buttons remain usable while it lasts.
void Setting::setSaveLoading(bool loading) {
  saveLoading_ = loading;
  for (QPushButton* button : {reset_, export_, import_, save_}) button->setEnabled(!loading);
  if (loading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  // Needed on both paths: it puts the first mark on at the start, and at the end, with the flag
  // off, it sets an empty icon that takes the mark away.
  updateSpinner();
}

void Setting::updateSpinner() {
  QIcon icon;
  if (saveLoading_) {
    const QPixmap mark = spinnerPixmap(spinner_.currentValue().toInt(), devicePixelRatioF());
    icon.addPixmap(mark, QIcon::Normal);
    // The buttons are disabled while busy, and without a pixmap for that mode Qt would derive a
    // greyed one.
    icon.addPixmap(mark, QIcon::Disabled);
  }
  // Import is disabled along with these but carries no mark.
  for (QPushButton* button : {reset_, export_, save_}) button->setIcon(icon);
}

void Setting::place() {
  setGeometry(parentWidget()->rect());
  passWindowCloseClicks(this);
  // Halfway through the slide 250 of the 500 pixels show: in a window 1200 wide the drawer starts
  // at 950, and at 700 once it is fully open.
  const int shown = qRound(kDrawerWidth * progress_);
  drawer_->setGeometry(width() - shown, 0, kDrawerWidth, height());
}

void Setting::setTheme(const Palette& palette) {
  palette_ = palette;
  tabs_->setTheme(palette);
  picker_->setTheme(palette);
  removeDuplicates_->setColors(palette.accent, palette.border);
  keepInTray_->setColors(palette.accent, palette.border);
  const qreal ratio = devicePixelRatioF();
  headerClose_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette.info, 16, ratio)));
  about_->setTheme(palette);
  // The drawer's background is filled in paintEvent() from palette_, so new colours need a
  // repaint.
  update();
}

void Setting::retranslate() {
  heading_->setText(zt("系统设置"));
  setAccessibleName(heading_->text());
  headerClose_->setToolTip(zt("关闭"));
  headerClose_->setAccessibleName(zt("关闭"));
  tabs_->setAccessibleName(zt("设置分类"));
  tabs_->setTitles({zt("主题配置"), zt("高级功能"), zt("关于软件")});
  close_->setText(zt("关闭"));
  reset_->setText(zt("重置"));
  export_->setText(zt("导出"));
  import_->setText(zt("导入"));
  save_->setText(zt("保存"));

  languageLabel_->setText(zt("系统语言"));
  language_->setPlaceholderText(zt("请选择语言"));
  themeLabel_->setText(zt("主题"));
  theme_->setPlaceholderText(zt("请选择主题"));
  // Texts go to fixed positions, so they have to match the order in which buildThemePage() added
  // system, light and dark. The lists of the advanced page depend on their order in the same way.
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
  exportType_->setItemText(0, zt("默认"));
  exportType_->setItemText(1, zt("JSON"));
  exportType_->setItemText(2, zt("YAML"));
  trayLabel_->setText(zt("托盘"));
  trayCaption_->setText(zt("保持在托盘中运行"));
  trayNote_->setText(
      withLineHeight(zt("开启后，关闭窗口时 ZUN 留在系统托盘中，可从托盘菜单再次打开或退出。"
                        "桌面不显示托盘时（例如未装扩展的 GNOME），关闭窗口仍会退出程序。"),
                     18));
  afterWriteLabel_->setText(zt("写入后命令"));
  afterWrite_->setPlaceholderText(zt("留空则不运行"));
  afterWriteNote_->setText(withLineHeight(
      zt("每次成功写入hosts文件后，以当前用户运行（不使用sudo），最长30秒，例如 resolvectl "
         "flush-caches"),
      18));
  writeScopeLabel_->setText(zt("写入范围"));
  writeScope_->setItemText(0, zt("整个文件"));
  writeScope_->setItemText(1, zt("仅 ZUN 区块"));
  writeScopeNote_->setText(withLineHeight(
      zt("仅 ZUN 区块：只改写 ZUN 区块标记之间的行，区块以外的行保持其他程序和你留下的样子"), 18));
  elevationLabel_->setText(zt("提权方式"));
  elevation_->setItemText(0, zt("自动"));
  elevation_->setItemText(1, zt("系统授权 (polkit)"));
  elevation_->setItemText(2, zt("sudo 密码"));
  // Every label on one line: the column is as wide as the longest label in this language.
  const std::initializer_list<QLabel*> labels{
      languageLabel_, themeLabel_, colorLabel_,      removeLabel_,     hostLabel_,     dataLabel_,
      exportLabel_,   trayLabel_,  afterWriteLabel_, writeScopeLabel_, elevationLabel_};
  // The least width of the column: a longest text of 60 px needs 76 and the column stays at 100,
  // while one of 130 px makes it 146.
  int widest = 100;
  for (QLabel* label : labels) {
    label->setWordWrap(false);
    // The label's own padding (12 px) and a little room.
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()) + 16);
  }
  for (QLabel* label : labels) label->setFixedWidth(widest);

  // Each field is named by its label; the tray switch by what it does.
  const std::pair<QWidget*, QLabel*> named[] = {
      {language_, languageLabel_},     {theme_, themeLabel_},
      {picker_, colorLabel_},          {removeDuplicates_, removeLabel_},
      {hostPath_, hostLabel_},         {dataPath_, dataLabel_},
      {exportType_, exportLabel_},     {keepInTray_, trayCaption_},
      {afterWrite_, afterWriteLabel_}, {writeScope_, writeScopeLabel_},
      {elevation_, elevationLabel_}};
  for (const auto& [field, label] : named) nameByLabel(field, label);
}

// Paints the dimming and the drawer's background on the panel itself, beneath the child widgets,
// so that both can follow the window's rounded corners.
void Setting::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The window's own corners: rounded, or square while it is maximised.
  const qreal corner = windowCornerRadius(this);
  QPainterPath window;
  window.addRoundedRect(QRectF(rect()), corner, corner);
  // The dimming deepens with the slide, from an alpha of 0 through 64 at the halfway point to 128.
  painter.fillPath(window, QColor(0, 0, 0, qRound(128 * progress_)));
  // The drawer: square on the left, rounded on the right like the window.
  const QRectF d = drawer_->geometry();
  QPainterPath panel;
  // The outline runs clockwise from the top left; arcTo() counts angles counter-clockwise, hence
  // the sweeps of -90.
  panel.moveTo(d.topLeft());
  panel.lineTo(d.right() + 1 - corner, d.top());
  panel.arcTo(QRectF(d.right() + 1 - 2 * corner, d.top(), 2 * corner, 2 * corner), 90, -90);
  panel.lineTo(d.right() + 1, d.bottom() + 1 - corner);
  panel.arcTo(
      QRectF(d.right() + 1 - 2 * corner, d.bottom() + 1 - 2 * corner, 2 * corner, 2 * corner), 0,
      -90);
  panel.lineTo(d.left(), d.bottom() + 1);
  panel.closeSubpath();
  // The intersection cuts off what lies outside the window, such as the part of the drawer that
  // has not slid in yet.
  painter.fillPath(panel.intersected(window), palette_.background);
}

void Setting::mousePressEvent(QMouseEvent* event) {
  // Accepted in either case, so that a press does not travel on to the window under the drawer.
  event->accept();
  // Presses inside the drawer that no field took end here; only the dimmed part closes.
  if (drawer_->geometry().contains(event->position().toPoint())) return;
  onSetVisible(false);
}

void Setting::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Tab and Ctrl+PageDown go to the next tab, with Shift or Ctrl+PageUp to the one before,
  // wherever the focus is in the drawer.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  // The keypad flag is masked out above, so the keypad's page keys pass the test for Ctrl alone
  // below. Tab is looser and lets Shift reverse the direction.
  int step = 0;
  if (mods & Qt::ControlModifier) {
    if (event->key() == Qt::Key_Tab) step = mods & Qt::ShiftModifier ? -1 : 1;
    // Qt usually reports Shift+Tab as Key_Backtab, so that key counts as a step back whether or
    // not Shift is among the modifiers.
    if (event->key() == Qt::Key_Backtab) step = -1;
    if (event->key() == Qt::Key_PageDown && mods == Qt::ControlModifier) step = 1;
    if (event->key() == Qt::Key_PageUp && mods == Qt::ControlModifier) step = -1;
  }
  if (step != 0) {
    const auto n = tabList_.size();
    const auto at = tabList_.indexOf(tabActive_);
    // Adding n keeps the remainder from going negative: with three tabs, one step back from 0
    // gives 2, and one step on from 2 gives 0.
    selectTab(tabList_.at((at + step + n) % n));
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    // The same order as in the focus trap's callback: the colour panel closes first, and the
    // drawer only when no panel is open.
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
  // A resize while the drawer is hidden can be ignored, because onSetVisible() places it anew when
  // it opens.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}

void Setting::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
