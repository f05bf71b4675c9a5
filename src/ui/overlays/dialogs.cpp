/*
 * Builds the modal layers shown over the window: a dimming base with a card, a form layer with
 * cancel and confirm, and on these the entry editor, the password prompt and the delete question.
 * A form's constructor builds its body, hands it to setBody(), which creates the footer buttons,
 * and only then sets texts and button states. A confirm click and Enter both end in submit(),
 * which lets the subclass's confirm() run. The results go to AppState, and its callbacks may
 * finish after a layer has closed.
 */
#include "ui/overlays/dialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QVBoxLayout>

#include "ui/look/icons.h"
#include "ui/look/style_sheet.h"
#include "ui/overlays/remote_fields.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"
#include "ui/widgets/switch.h"

namespace zun::ui {
namespace {

constexpr int kTitleLength = 10;

// A thin downward chevron, for a field that opens a list.
QIcon chevronIcon(const QColor& color, qreal devicePixelRatio) {
  // Painting uses 16 logical units whatever the ratio. At a ratio of 2.0 the pixmap has 32 by 32
  // device pixels, the centre c is (8, 8), and the line runs from (4, 6) down to (8, 10) and up to
  // (12, 6).
  const int size = 16;
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF c(size / 2.0, size / 2.0);
  painter.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
  return QIcon(pixmap);
}

}  // namespace

Overlay::Overlay(int cardWidth, QWidget* parent) : QWidget(parent), card_(new QWidget(this)) {
  card_->setObjectName(QStringLiteral("dialogCard"));
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setFixedWidth(cardWidth);
  // No layout manages the layer, so this filter is how it learns that the parent was resized. The
  // parent must not be null.
  parent->installEventFilter(this);
  hide();
}

void Overlay::setTheme(const Palette& palette) {
  palette_ = palette;
  themeChanged();
  update();
}

// The geometry comes first, because the card is placed from width() and height(), and adjustSize()
// comes before move(), because centring needs the card's final width. The top edge sits at 15
// percent of the height but never above 20: a height of 600 gives 90, a height of 100 gives 15 and
// so 20. Multiplying before dividing matters, as 15 / 100 is 0 in integers.
void Overlay::open() {
  setGeometry(parentWidget()->rect());
  uncoverWindowClose(this);
  raise();
  show();
  card_->adjustSize();
  card_->move((width() - card_->width()) / 2, std::max(20, height() * 15 / 100));
}

void Overlay::close() {
  hide();
}

// Follows the parent's size while the layer is shown; a hidden layer is skipped because open()
// sets the geometry afresh. The event is passed on to the base class, so the parent still handles
// its own resize.
bool Overlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
    setGeometry(parentWidget()->rect());
    uncoverWindowClose(this);
    card_->move((width() - card_->width()) / 2, std::max(20, height() * 15 / 100));
  }
  return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  fillRoundedRect(painter, QRectF(rect()), windowCornerRadius(this), QColor(0, 0, 0, 128));
}

void Overlay::mousePressEvent(QMouseEvent* event) {
  // An accepted press stops here instead of travelling up to the parent widget behind the layer.
  event->accept();
  outsideClicked();
}

FormOverlay::FormOverlay(QWidget* parent) : Overlay(500, parent), heading_(headingLabel(card_)) {}

// Call this once, after the body's fields exist. Until then cancel_ and confirm_ are null, and
// updateButtons(), setBusy() and retranslate() all dereference them.
void FormOverlay::setBody(QLayout* body) {
  cancel_ = footerButton(card_, false);
  confirm_ = footerButton(card_, true);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(heading_);
  layout->addLayout(body);
  layout->addLayout(footer(cancel_, confirm_));
  connect(confirm_, &QPushButton::clicked, this, &FormOverlay::submit);
  connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
}

// Enter in a field gets here without going through the confirm button, so its disabled state is no
// protection and both conditions are tested again.
void FormOverlay::submit() {
  if (busy_ || !formComplete()) return;
  confirm();
}

void FormOverlay::setBusy(bool busy) {
  busy_ = busy;
  updateButtons();
}

// Has to run after each change to busy_ or to anything formComplete() reads; the subclasses
// connect their fields' change signals to it for that reason.
void FormOverlay::updateButtons() {
  confirm_->setEnabled(!busy_ && formComplete());
  cancel_->setEnabled(!busy_);
}

void FormOverlay::retranslate() {
  cancel_->setText(zt("取消"));
  retranslateForm();
}

void FormOverlay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  Overlay::changeEvent(event);
}

HandlerHostDialog::HandlerHostDialog(AppState& state, QWidget* parent)
    : FormOverlay(parent),
      state_(state),
      typeLabel_(formLabel(card_)),
      localFile_(new QRadioButton(card_)),
      statusLabel_(formLabel(card_)),
      status_(new Switch(card_)),
      titleLabel_(formLabel(card_)),
      title_(new QLineEdit(card_)) {
  setObjectName(QStringLiteral("hostDialog"));
  localFile_->setChecked(true);
  // At most ten UTF-16 code units, counted without blanks at either end.
  trimWhileTyping(title_, kTitleLength);
  title_->setClearButtonEnabled(true);
  title_->setObjectName(QStringLiteral("hostTitle"));
  titleLabel_->setTextFormat(Qt::RichText);

  auto* form = new QVBoxLayout;
  form->setContentsMargins(20, 10, 20, 10);
  form->setSpacing(18);
  // buildTypeChoice() also creates remote_ and remoteFields_, so it must run before the next line
  // adds remoteFields_ to the form.
  form->addLayout(formRow(typeLabel_, buildTypeChoice()));
  form->addWidget(remoteFields_);
  auto* statusBox = new QWidget(card_);
  auto* statusRow = new QHBoxLayout(statusBox);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->addWidget(status_);
  statusRow->addStretch(1);
  form->addLayout(formRow(statusLabel_, statusBox));
  form->addLayout(formRow(titleLabel_, title_));
  form->addLayout(buildGroupRow());
  setBody(form);

  // A blank typed at the end goes when the user leaves the field.
  connect(title_, &QLineEdit::editingFinished, this, [this] {
    // setText() moves the cursor and clears the undo history, so it is called only when there is a
    // blank to drop.
    const QString trimmed = title_->text().trimmed();
    if (trimmed != title_->text()) title_->setText(trimmed);
  });
  connect(title_, &QLineEdit::textChanged, this, &HandlerHostDialog::updateButtons);
  connect(title_, &QLineEdit::returnPressed, this, &HandlerHostDialog::submit);
  // Comes last because retranslateForm() writes to the group widgets, the remote fields and the
  // footer buttons, which are null until the steps above have made them.
  retranslate();
}

// Showing and hiding both load every field, so nothing typed for one entry remains for the next.
// ops_ is set first: showRemote() reads its type and retranslate() reads its title.
void HandlerHostDialog::onSetVisible(bool visible, const HostDialogOptions& options) {
  if (visible) {
    ops_ = options;
    status_->setChecked(options.row._status);
    // The stored name is cut to the same limit the field applies to typing, so a longer one shows
    // only its first ten code units.
    title_->setText(options.row.name.left(kTitleLength));
    showGroup(options.row);
    showRemote(options.row);
    retranslate();
    // Opened after the fields are loaded, since open() fits the card to what is visible and the
    // remote fields may or may not be.
    open();
    title_->setFocus();
  } else {
    ops_ = {};
    status_->setChecked(false);
    title_->clear();
    showGroup({});
    showRemote({});
    close();
  }
  updateButtons();
}

// The remote fields count only while the remote type is chosen, so a half-typed address left
// behind after switching to a local file does not block saving.
bool HandlerHostDialog::formComplete() const {
  return !title_->text().trimmed().isEmpty() &&
         (!remote_->isChecked() || remoteFields_->isFilled());
}

// Checks the title and the address, builds the entry, merges in the group and then the remote
// members, and hands the result to AppState. The checks come before setBusy(true), so a refusal
// leaves the form open and editable.
void HandlerHostDialog::confirm() {
  const QString name = title_->text().trimmed();
  // An edit may keep its own title; every other name counts, letter case included.
  QStringList taken = ops_._names;
  // Just one occurrence is removed. With the names A, B, an edit of A leaves B, so A may stay;
  // with A, A, B one A remains and keeping that title is refused.
  if (ops_.type == QLatin1String("edit")) taken.removeOne(ops_.row.name);
  if (taken.contains(name, Qt::CaseSensitive)) {
    emit state_.errorToast(QStringLiteral("标题已存在"));
    return;
  }
  if (remote_->isChecked() && !remoteFields_->check()) return;
  setBusy(true);
  EntryItem entry;
  const bool editing = ops_.type == QLatin1String("edit");
  entry.id = editing ? ops_.row.id : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  // Only an edit can arrive here with an empty id, as the text of a new UUID is never empty. The
  // busy state must be undone before returning, or both buttons would stay disabled.
  if (entry.id.isEmpty()) {
    emit state_.errorToast(QStringLiteral("保存失败: ") + QStringLiteral("no id"));
    setBusy(false);
    return;
  }
  entry.name = name;
  entry._status = status_->isChecked();
  // The same state is held twice, as a bool and as text, and both are set here so that they agree.
  entry.status = entry._status ? QStringLiteral("on") : QStringLiteral("off");
  // A new entry is empty, unless it takes in a text shown in the window (the system hosts file or
  // one of its kept versions).
  entry.content = ops_.row.content;
  // The stored entry may have changed since the dialog opened, so content and members come from
  // the live item; the row given at opening serves only when the item is no longer found.
  if (editing) {
    const EntryItem* live = state_.findItem(entry.id);
    entry.content = live ? live->content : ops_.row.content;
    entry.extra = live ? live->extra : ops_.row.extra;
  }
  applyGroup(entry);
  // Copied after applyGroup(), so that remoteFields_->members(before) starts from members that
  // already carry the new group.
  const EntryItem before = entry;
  // A new remote entry, or one given another address, is fetched once saved.
  const bool fetch = applyRemote(entry, before);
  const QString id = entry.id;
  // The callbacks capture the state and the id rather than this, because the dialog closes below
  // without waiting for them. The AppState has to outlive them.
  AppState* state = &state_;
  state_.onChangeMenuStatus(entry, [state, id, fetch](const Outcome& outcome) {
    // This step runs whatever the outcome of the first one. The outcome is only carried along in
    // saved, so that a failed save is not followed by a fetch.
    state->onSaveHostsDialogConfirm(id, [state, id, fetch, saved = bool(outcome)](bool) {
      if (fetch && saved) state->onRefreshRemote(id);
    });
  });
  setBusy(false);
  onSetVisible(false);
}

void HandlerHostDialog::retranslateForm() {
  // The bytes from toUtf8() live until the end of this full expression, long enough for zt() to
  // read them; a pointer kept in a variable would dangle.
  heading_->setText(zt(ops_.title.isEmpty() ? "新增配置" : ops_.title.toUtf8().constData()));
  typeLabel_->setText(zt("类型名称") + QLatin1Char(':'));
  localFile_->setText(zt("本地文件"));
  remote_->setText(zt("远程"));
  remoteFields_->retranslate();
  statusLabel_->setText(zt("状态") + QLatin1Char(':'));
  titleLabel_->setText(requiredLabel(zt("标题")));
  title_->setPlaceholderText(zt("请输入Hosts标题"));
  confirm_->setText(zt("保存"));
  retranslateGroup();
}

void HandlerHostDialog::themeChanged() {
  status_->setColors(palette_.accent, palette_.border);
  // The colour is painted into the pixmap, so a new palette needs a new icon. Until the first
  // setTheme() the action has the empty icon from buildGroupRow().
  groupList_->setIcon(chevronIcon(palette_.info, 2.0));
  // The list opens as a window of its own, outside the window's style sheet.
  groupChoices_->popup()->setStyleSheet(fillStyleSheet(
      QStringLiteral("QListView { color: @text@; background: @background@; border: 1px solid "
                     "@border@; outline: 0; padding: 4px 0; }"
                     "QListView::item { min-height: 30px; padding: 0px 12px; }"
                     "QListView::item:selected { background: @tint9@; color: @accent@; }"),
      palette_));
}

QLayout* HandlerHostDialog::buildGroupRow() {
  groupLabel_ = formLabel(card_);
  group_ = new QLineEdit(card_);
  group_->setObjectName(QStringLiteral("hostGroup"));
  group_->setClearButtonEnabled(true);
  // The groups in use, offered by any part of their name.
  groupChoices_ = new QCompleter(new QStringListModel(this), this);
  groupChoices_->setCaseSensitivity(Qt::CaseInsensitive);
  groupChoices_->setFilterMode(Qt::MatchContains);
  groupChoices_->setCompletionMode(QCompleter::PopupCompletion);
  group_->setCompleter(groupChoices_);
  groupChoices_->popup()->setObjectName(QStringLiteral("groupChoices"));
  // Items drawn by the styled delegate take their height and colours from the style sheet.
  groupChoices_->popup()->setItemDelegate(new QStyledItemDelegate(groupChoices_->popup()));
  groupList_ = group_->addAction(QIcon(), QLineEdit::TrailingPosition);
  connect(groupList_, &QAction::triggered, this, [this] {
    group_->setFocus();
    // An empty prefix matches every group, so the button lists them all even when the field
    // already holds a name.
    groupChoices_->setCompletionPrefix(QString());
    groupChoices_->complete();
  });
  connect(group_, &QLineEdit::returnPressed, this, [this] {
    // With the list open, Enter belongs to the list; without this test, picking a group could also
    // confirm the form.
    if (!groupChoices_->popup()->isVisible()) submit();
  });
  return formRow(groupLabel_, group_);
}

void HandlerHostDialog::showGroup(const EntryItem& row) {
  // Remembered as the starting point that applyGroup() compares with, so it has to be set whenever
  // the field is loaded.
  shownGroup_ = entryGroup(row);
  group_->setText(shownGroup_);
  const QStringList groups = entryGroups(state_.treeData());
  // The cast relies on buildGroupRow() having given the completer a QStringListModel; another
  // model type there would make it invalid.
  static_cast<QStringListModel*>(groupChoices_->model())->setStringList(groups);
  groupList_->setVisible(!groups.isEmpty());
}

void HandlerHostDialog::applyGroup(EntryItem& entry) const {
  const QString group = group_->text().trimmed();
  // Left as it was, the entry's members stay exactly as stored.
  if (group == shownGroup_) return;
  // The stored members are shared and const, so the change is made on a copy. Missing members, or
  // a value that is not an object, start as an empty object.
  Json extra = entry.extra && entry.extra->is_object() ? *entry.extra : Json::object();
  if (group.isEmpty()) {
    extra.erase("group");
  } else {
    extra["group"] = group.toStdString();
  }
  // An object with nothing left is stored as null. Clearing the group turns {"group": "a", "url":
  // "u"} into {"url": "u"}, and {"group": "a"} into null.
  entry.extra = extra.empty() ? nullptr : std::make_shared<const Json>(std::move(extra));
}

void HandlerHostDialog::retranslateGroup() {
  groupLabel_->setText(zt("分组") + QLatin1Char(':'));
  group_->setPlaceholderText(zt("可选：同一分组中同时只开启一个配置"));
  groupList_->setToolTip(zt("现有分组"));
}

QWidget* HandlerHostDialog::buildTypeChoice() {
  auto* box = new QWidget(card_);
  // Radio buttons exclude each other only among children of the same parent, so this one moves
  // into the box that remote_ is created in.
  localFile_->setParent(box);
  remote_ = new QRadioButton(box);
  remote_->setObjectName(QStringLiteral("remoteChoice"));
  remoteFields_ = new RemoteFields(card_);
  remoteFields_->hide();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);
  row->addWidget(localFile_);
  row->addWidget(remote_);
  row->addStretch(1);
  // The two choices are exclusive, so this one signal covers a switch in either direction. The
  // card is refitted because showing or hiding the fields changes the height it needs, and the
  // buttons are updated because formComplete() depends on the type.
  connect(remote_, &QRadioButton::toggled, this, [this](bool remote) {
    remoteFields_->setVisible(remote);
    card_->adjustSize();
    updateButtons();
  });
  connect(remoteFields_, &RemoteFields::changed, this, &HandlerHostDialog::updateButtons);
  connect(remoteFields_, &RemoteFields::submitted, this, &HandlerHostDialog::submit);
  return box;
}

void HandlerHostDialog::showRemote(const EntryItem& row) {
  // The type is chosen when the entry is made; an edit shows it.
  const bool remote = isRemoteItem(row);
  remote_->setChecked(remote);
  // Both calls are needed: Qt does not let the checked button of an exclusive group be unchecked
  // directly, so going back to local works by checking this one.
  localFile_->setChecked(!remote);
  const bool adding = ops_.type != QLatin1String("edit");
  // A new entry may take either type. When a remote entry is edited, adding is false and remote is
  // true, so the local choice is disabled and the remote one stays enabled; for a local entry it
  // is the reverse.
  localFile_->setEnabled(adding || !remote);
  remote_->setEnabled(adding || remote);
  remoteFields_->load(row);
  // toggled fires only when the choice changes, so the visibility is also set here for the case
  // where it stays the same.
  remoteFields_->setVisible(remote);
}

// Returns whether the entry is to be fetched once saved, not whether the members were applied. A
// local entry gives false, and so does a remote one whose address is unchanged. An existing remote
// entry with a new address gives true and keeps its old text for now.
bool HandlerHostDialog::applyRemote(EntryItem& entry, const EntryItem& before) {
  if (!remote_->isChecked()) return false;
  const bool isNew = !isRemoteItem(before);
  const bool moved = extraText(before, "url") != remoteFields_->url();
  // A new remote entry starts empty; its text is what the address gives.
  if (isNew) entry.content.clear();
  entry.extra = remoteFields_->members(before);
  return isNew || moved;
}

PermissionDialog::PermissionDialog(AppState& state, QWidget* parent)
    : FormOverlay(parent),
      state_(state),
      notice_(new QLabel(card_)),
      passwordLabel_(formLabel(card_)),
      password_(new QLineEdit(card_)),
      reveal_(new QAction(this)) {
  setObjectName(QStringLiteral("permissionDialog"));
  notice_->setObjectName(QStringLiteral("warningNotice"));
  notice_->setWordWrap(true);
  passwordLabel_->setTextFormat(Qt::RichText);
  password_->setObjectName(QStringLiteral("passwordField"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setClearButtonEnabled(true);
  reveal_->setCheckable(true);
  password_->addAction(reveal_, QLineEdit::TrailingPosition);
  connect(reveal_, &QAction::toggled, this, [this](bool shown) {
    password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    themeChanged();
  });

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 0, 20, 10);
  body->setSpacing(10);
  body->addWidget(notice_);
  body->addLayout(formRow(passwordLabel_, password_));
  setBody(body);

  connect(password_, &QLineEdit::textChanged, this, &PermissionDialog::updateButtons);
  connect(password_, &QLineEdit::returnPressed, this, &PermissionDialog::submit);
  retranslate();
  // The password starts empty, so this disables confirm from the beginning.
  updateButtons();
}

void PermissionDialog::onSetVisible(bool visible) {
  // The password lives only in the field, and only while the dialog is in use.
  password_->clear();
  // If the text was revealed, unchecking fires toggled, which puts the echo mode back to Password,
  // so the dialog does not reopen with its input readable.
  reveal_->setChecked(false);
  if (visible) {
    open();
    password_->setFocus();
  } else {
    setBusy(false);
    close();
  }
  updateButtons();
}

// Blanks alone do not count as a password, but confirm() passes the text untrimmed, so blanks
// around a real one are kept.
bool PermissionDialog::formComplete() const {
  return !password_->text().trimmed().isEmpty();
}

void PermissionDialog::confirm() {
  setBusy(true);
  // The answer can come after the dialog has been destroyed; the QPointer is then null and the
  // callback returns without touching it.
  QPointer<PermissionDialog> self(this);
  state_.onPasswordConfirm(password_->text(), [self](bool ok) {
    if (!self) return;
    if (ok) {
      self->password_->clear();
      self->state_.onInitData();
      self->onSetVisible(false);
    }
    // After a refusal this is the only step: the dialog stays open with the text in place, and the
    // buttons work again for another try.
    self->setBusy(false);
  });
}

void PermissionDialog::retranslateForm() {
  heading_->setText(zt("权限设置"));
  notice_->setText(zt("注：由于系统的安全性，在修改系统Host文件时，需要输入系统密码进行安全确认"));
  passwordLabel_->setText(requiredLabel(zt("系统密码")));
  password_->setPlaceholderText(zt("请输入系统密码"));
  confirm_->setText(zt("确认"));
}

void PermissionDialog::themeChanged() {
  reveal_->setIcon(QIcon(iconPixmap(QStringLiteral("eye"), palette_.info, 16, 2.0)));
}

ConfirmDeleteBox::ConfirmDeleteBox(AppState& state, QWidget* parent)
    : Overlay(420, parent),
      state_(state),
      title_(new QLabel(QStringLiteral("确认删除"), card_)),
      icon_(new QLabel(card_)),
      message_(new QLabel(card_)),
      closeButton_(new QPushButton(card_)),
      cancel_(footerButton(card_, false)),
      confirm_(footerButton(card_, true)) {
  setObjectName(QStringLiteral("confirmDeleteBox"));
  setFocusPolicy(Qt::StrongFocus);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  message_->setWordWrap(true);
  closeButton_->setObjectName(QStringLiteral("boxClose"));
  closeButton_->setFixedSize(16, 16);
  closeButton_->setCursor(Qt::PointingHandCursor);
  closeButton_->setFlat(true);
  cancel_->setText(QStringLiteral("取消"));
  confirm_->setText(QStringLiteral("确定"));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(15, 15, 15, 10);
  top->addWidget(title_, 1);
  top->addWidget(closeButton_, 0, Qt::AlignTop);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(15, 10, 15, 10);
  body->setSpacing(12);
  body->addWidget(icon_, 0, Qt::AlignTop);
  body->addWidget(message_, 1);
  auto* buttons = footer(cancel_, confirm_);
  buttons->setContentsMargins(15, 5, 15, 15);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addLayout(body);
  layout->addLayout(buttons);

  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // The box closes at once; the delete goes on without it.
    confirm_->setText(QStringLiteral("Loading..."));
    confirm_->setEnabled(false);
    close();
    state_.onDeleteItem(id_);
  });
}

void ConfirmDeleteBox::ask(const EntryItem& item) {
  // Only the id is kept for the later delete, so item need not outlive this call.
  id_ = item.id;
  message_->setText(QStringLiteral("确定要删除配置 \"") + item.name + QStringLiteral("\" 吗？"));
  // An earlier confirm left the button disabled with its loading text, so both are put back for
  // each question.
  confirm_->setText(QStringLiteral("确定"));
  confirm_->setEnabled(true);
  open();
  // With the focus on the box itself, Escape arrives in keyPressEvent().
  setFocus();
}

void ConfirmDeleteBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  Overlay::keyPressEvent(event);
}

void ConfirmDeleteBox::outsideClicked() {
  close();
}

void ConfirmDeleteBox::themeChanged() {
  icon_->setPixmap(iconPixmap(QStringLiteral("warning"), palette_.warning, 24, 2.0));
  // The fixed size and the scaled contents together keep the icon at 24 by 24, whatever pixel size
  // the pixmap has.
  icon_->setFixedSize(24, 24);
  icon_->setScaledContents(true);
  closeButton_->setIcon(QIcon(iconPixmap(QStringLiteral("close"), palette_.info, 16, 2.0)));
}

}  // namespace zun::ui
