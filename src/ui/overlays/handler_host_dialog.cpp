/*
 * Runs the dialog in which a hosts entry is added or edited. onSetVisible() takes the options for
 * one use, fills the fields from the row they carry and opens the card; closing goes through the
 * same method and empties the fields again. Field changes lead to updateButtons(), which asks
 * formComplete() whether saving is offered, and the base class's submit() leads on to confirm().
 * There the fields are gathered into an EntryItem, first the group and then the remote members,
 * and handed to AppState. ops_ has to be set before the fields are filled, because the helpers
 * read the dialog's type and heading from it.
 */
#include "ui/overlays/handler_host_dialog.h"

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

// The width sample in buildTitleBox() and the tooltip in countTitle() spell out the ten
// themselves, so another limit has to be changed there too.
constexpr int kTitleLength = 10;

// A thin downward chevron, for a field that opens a list.
QIcon chevronIcon(const QColor& color, qreal devicePixelRatio) {
  const int size = 16;
  // The pixmap holds size times ratio in device pixels: 16 at ratio 2 gives 32 by 32. With the
  // ratio set before painting, the painter still works in 16 units, so around the centre (8, 8)
  // the line runs (4, 6), (8, 10), (12, 6).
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

// The order of building matters. buildTypeChoice() creates remote_ and remoteFields_, so it runs
// before remoteFields_ is added to the form. setBody() creates the footer's buttons, so it comes
// before the title's signals are connected to updateButtons() and before retranslate(), both of
// which write to those buttons.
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
  reachFieldButtons(title_);
  title_->setObjectName(QStringLiteral("hostTitle"));
  status_->setObjectName(QStringLiteral("hostStatus"));
  titleLabel_->setTextFormat(Qt::RichText);

  auto* form = new QVBoxLayout;
  form->setContentsMargins(20, 10, 20, 10);
  form->setSpacing(18);
  form->addLayout(formRow(typeLabel_, buildTypeChoice()));
  form->addWidget(remoteFields_);
  auto* statusBox = new QWidget(card_);
  auto* statusRow = new QHBoxLayout(statusBox);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->addWidget(status_);
  statusRow->addStretch(1);
  form->addLayout(formRow(statusLabel_, statusBox));
  form->addLayout(formRow(titleLabel_, buildTitleBox()));
  form->addLayout(buildGroupRow());
  setBody(form);

  // A blank typed at the end goes when the user leaves the field.
  connect(title_, &QLineEdit::editingFinished, this, [this] {
    const QString trimmed = title_->text().trimmed();
    if (trimmed != title_->text()) title_->setText(trimmed);
  });
  connect(title_, &QLineEdit::textChanged, this, &HandlerHostDialog::updateButtons);
  connect(title_, &QLineEdit::textChanged, this, &HandlerHostDialog::countTitle);
  connect(title_, &QLineEdit::returnPressed, this, &HandlerHostDialog::submit);
  retranslate();
}

// Both ways end in updateButtons(), since a title set to the text it already had emits no
// textChanged and would leave the confirm button as it was.
void HandlerHostDialog::onSetVisible(bool visible, const HostDialogOptions& options) {
  if (visible) {
    ops_ = options;
    status_->setChecked(options.row._status);
    // A longer name (made elsewhere, or by an older release) shows whole and stays unless the
    // user edits it.
    title_->setText(options.row.name);
    // One too long for the field starts at its beginning and shows whole under the pointer.
    const bool tooLong = options.row.name.size() > kTitleLength;
    // setText() leaves the cursor at the end, which would scroll a long name to its tail.
    if (tooLong) title_->setCursorPosition(0);
    title_->setToolTip(tooLong ? options.row.name : QString());
    showGroup(options.row);
    showRemote(options.row);
    retranslate();
    open();
    title_->setFocus();
  } else {
    // Reset before showRemote({}), which reads ops_.type: with no "edit" in it both type buttons
    // are enabled again for the next use.
    ops_ = {};
    status_->setChecked(false);
    title_->clear();
    showGroup({});
    showRemote({});
    close();
  }
  updateButtons();
}

// A title of blanks counts as empty, matching the trimmed name confirm() stores. For a remote
// entry it is enough here that the fields are filled; confirm() runs check() on them before it
// saves.
bool HandlerHostDialog::formComplete() const {
  return !title_->text().trimmed().isEmpty() &&
         (!remote_->isChecked() || remoteFields_->isFilled());
}

// The checks that can refuse the form come before setBusy(true), so they return with the fields
// and buttons still usable. The one refusal after it, a missing id, has to lift the busy state
// itself.
void HandlerHostDialog::confirm() {
  const QString name = title_->text().trimmed();
  // An edit may keep its own title; every other name counts, letter case included.
  QStringList taken = ops_._names;
  // removeOne() takes out a single occurrence. With names a, b, a, an edit of one "a" that keeps
  // its title still finds the other "a" and is refused.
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
  // A new entry has just been given a UUID, so this catches an edit whose row came without an id.
  if (entry.id.isEmpty()) {
    emit state_.errorToast(QStringLiteral("保存失败: ") + QStringLiteral("no id"));
    setBusy(false);
    return;
  }
  entry.name = name;
  entry._status = status_->isChecked();
  entry.status = entry._status ? QStringLiteral("on") : QStringLiteral("off");
  // A new entry is empty, unless it takes in a text shown in the window (the system hosts file or
  // one of its kept versions).
  entry.content = ops_.row.content;
  // An edit takes text and members from the entry as AppState holds it now, so changes made to
  // them while the dialog was open are kept. The row given at opening serves when the entry is no
  // longer found.
  if (editing) {
    const EntryItem* live = state_.findItem(entry.id);
    entry.content = live ? live->content : ops_.row.content;
    entry.extra = live ? live->extra : ops_.row.extra;
  }
  applyGroup(entry);
  // Copied after applyGroup(), so the remote members are built on an entry that already has the
  // new group, while its address is still the stored one to compare with.
  const EntryItem before = entry;
  // A new remote entry, or one given another address, is fetched once saved.
  const bool fetch = applyRemote(entry, before);
  const QString id = entry.id;
  // The callbacks hold the AppState pointer and copies of the id and flags, not the dialog, whose
  // fields and ops_ are emptied below without waiting for the outcome. The fetch comes last, and
  // only if the first step reported success.
  AppState* state = &state_;
  state_.onChangeMenuStatus(entry, [state, id, fetch](const Outcome& outcome) {
    state->onSaveHostsDialogConfirm(id, [state, id, fetch, saved = bool(outcome)](bool) {
      if (fetch && saved) state->onRefreshRemote(id);
    });
  });
  setBusy(false);
  onSetVisible(false);
}

QWidget* HandlerHostDialog::buildTitleBox() {
  auto* box = new QWidget(card_);
  title_->setParent(box);
  titleCount_ = new QLabel(box);
  titleCount_->setObjectName(QStringLiteral("hostTitleCount"));
  titleCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room for two digits before the slash keeps the title field from changing width as the count
  // goes from 9/10 to 10/10.
  titleCount_->setMinimumWidth(
      QFontMetrics(titleCount_->font()).horizontalAdvance(QStringLiteral("88/10")) + 4);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(title_, 1);
  row->addWidget(titleCount_);
  return box;
}

// Counts the trimmed text, the same text that is saved: "ab " shows 2/10. A longer name taken over
// from a stored entry can show 12/10 and is marked full as well. The check for null covers calls
// made before buildTitleBox() has created the label.
void HandlerHostDialog::countTitle() {
  if (!titleCount_) return;
  // At the limit the count says so in the warning colour: a key typed then has no effect.
  const qsizetype length = title_->text().trimmed().size();
  titleCount_->setText(QStringLiteral("%1/%2").arg(length).arg(kTitleLength));
  const bool full = length >= kTitleLength;
  titleCount_->setProperty("full", full);
  titleCount_->setStyleSheet(
      QStringLiteral("color: %1;").arg((full ? palette_.warning : palette_.info).name()));
  titleCount_->setToolTip(full ? zt("标题最多 10 个字") : QString());
}

void HandlerHostDialog::retranslateForm() {
  // The title in the options is itself a source text, translated here on each call, so the heading
  // follows a change of language. The temporary UTF-8 array lives until the end of this statement,
  // long enough for zt() to read it.
  heading_->setText(zt(ops_.title.isEmpty() ? "新增配置" : ops_.title.toUtf8().constData()));
  typeLabel_->setText(zt("类型名称") + QLatin1Char(':'));
  localFile_->setText(zt("本地文件"));
  remote_->setText(zt("远程"));
  remoteFields_->retranslate();
  statusLabel_->setText(zt("状态") + QLatin1Char(':'));
  titleLabel_->setText(requiredLabel(zt("标题")));
  title_->setPlaceholderText(zt("请输入Hosts标题"));
  confirm_->setText(zt("保存"));
  countTitle();
  retranslateGroup();
  nameByLabel(status_, statusLabel_);
  nameByLabel(title_, titleLabel_);
  nameByLabel(group_, groupLabel_);
}

// The count's colour and the chevron are made from palette_ in code, so both have to be made again
// when the palette changes.
void HandlerHostDialog::themeChanged() {
  status_->setColors(palette_.accent, palette_.border);
  countTitle();
  groupList_->setIcon(chevronIcon(palette_.info, 2.0));
  // The list opens as a window of its own, outside the window's style sheet.
  groupChoices_->popup()->setStyleSheet(fillStyleSheet(
      QStringLiteral("QListView { color: @text@; background: @background@; border: 1px solid "
                     "@border@; outline: 0; padding: 4px 0; }"
                     "QListView::item { min-height: 30px; padding: 0px 12px; }"
                     "QListView::item:selected { background: @tint9@; color: @accent@; }"),
      palette_));
}

// Follows the group list's popup and keeps groupRoom_ as tall as the popup while it is open, 0
// when it is hidden. A popup of 150 pixels thus moves the footer down by 150. The event is only
// observed: it goes on to the base class in either case.
bool HandlerHostDialog::eventFilter(QObject* watched, QEvent* event) {
  if (groupChoices_ && watched == groupChoices_->popup() &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
       event->type() == QEvent::Resize)) {
    QWidget* popup = groupChoices_->popup();
    const bool open = popup->isVisible();
    groupRoom_->setFixedHeight(open ? popup->height() : 0);
    groupRoom_->setVisible(open);
    // The layout is recalculated first, so that adjustSize() works from the new height of
    // groupRoom_ and the card grows or shrinks at once.
    card_->layout()->activate();
    card_->adjustSize();
  }
  return FormOverlay::eventFilter(watched, event);
}

// Creates the members of the group row; showGroup() and retranslateGroup() rely on them. The
// action gets its icon in themeChanged() and its texts in retranslateGroup().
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
    // An empty prefix matches every group, so the button opens the whole list whatever is typed in
    // the field.
    groupChoices_->setCompletionPrefix(QString());
    groupChoices_->complete();
  });
  reachFieldButtons(group_);
  connect(group_, &QLineEdit::returnPressed, this, [this] {
    // While the list is open, Enter picks from it and must not save the form as well.
    if (!groupChoices_->popup()->isVisible()) submit();
  });
  // The open list pushes the buttons down rather than covering them.
  groupChoices_->setMaxVisibleItems(5);
  groupChoices_->popup()->installEventFilter(this);
  groupRoom_ = new QWidget(card_);
  groupRoom_->setObjectName(QStringLiteral("groupRoom"));
  groupRoom_->setFixedHeight(0);
  groupRoom_->hide();
  auto* rows = new QVBoxLayout;
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addLayout(formRow(groupLabel_, group_));
  rows->addWidget(groupRoom_);
  return rows;
}

// Remembers the group as shown, which applyGroup() compares with to tell an edit from an untouched
// field. The list is read afresh from the tree at each opening, and its button is hidden when
// there is no group to offer.
void HandlerHostDialog::showGroup(const EntryItem& row) {
  shownGroup_ = entryGroup(row);
  group_->setText(shownGroup_);
  const QStringList groups = entryGroups(state_.treeData());
  static_cast<QStringListModel*>(groupChoices_->model())->setStringList(groups);
  groupList_->setVisible(!groups.isEmpty());
}

void HandlerHostDialog::applyGroup(EntryItem& entry) const {
  const QString group = group_->text().trimmed();
  // Left as it was, the entry's members stay exactly as stored.
  if (group == shownGroup_) return;
  // The members are shared and const, so the change is made on a copy. Missing members, or ones
  // that are not an object, start as an empty object.
  Json extra = entry.extra && entry.extra->is_object() ? *entry.extra : Json::object();
  if (group.isEmpty()) {
    extra.erase("group");
  } else {
    extra["group"] = group.toStdString();
  }
  // No members are stored as null, not as an empty object: {"group": "a"} with the field cleared
  // becomes null, while an entry with further members keeps those.
  entry.extra = extra.empty() ? nullptr : std::make_shared<const Json>(std::move(extra));
}

void HandlerHostDialog::retranslateGroup() {
  groupLabel_->setText(zt("分组") + QLatin1Char(':'));
  group_->setPlaceholderText(zt("可选：同一分组中同时只开启一个配置"));
  groupList_->setToolTip(zt("现有分组"));
  groupList_->setText(zt("现有分组"));
}

QWidget* HandlerHostDialog::buildTypeChoice() {
  auto* box = new QWidget(card_);
  // Radio buttons exclude one another among children of the same parent, so localFile_ moves into
  // the box that holds remote_.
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
  // The type decides which fields formComplete() asks for, so the buttons are updated along with
  // the card's size.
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
  // Both buttons are set because an exclusive button that is checked ignores setChecked(false).
  // Going from remote to local, the first call does nothing and the second one makes the switch.
  remote_->setChecked(remote);
  localFile_->setChecked(!remote);
  const bool adding = ops_.type != QLatin1String("edit");
  // Adding leaves both types open. Editing a local entry disables the remote button, and editing a
  // remote one disables the local button, so the type shown cannot be changed.
  localFile_->setEnabled(adding || !remote);
  remote_->setEnabled(adding || remote);
  remoteFields_->load(row);
  // Set here as well, because toggled is not emitted when the type is the same as before.
  remoteFields_->setVisible(remote);
}

// Returns whether the entry's text has to be fetched after saving: true for an entry that was not
// remote before or whose address differs, false for a local one or an edit that leaves the address
// alone.
bool HandlerHostDialog::applyRemote(EntryItem& entry, const EntryItem& before) {
  if (!remote_->isChecked()) return false;
  const bool isNew = !isRemoteItem(before);
  const bool moved = extraText(before, "url") != remoteFields_->url();
  // A new remote entry starts empty; its text is what the address gives.
  if (isNew) entry.content.clear();
  entry.extra = remoteFields_->members(before);
  return isNew || moved;
}

}  // namespace zun::ui
