/*
 * Shows the hosts entries as painted rows and turns clicks and keys on them into calls on
 * AppState. A click or key asks AppState to select an entry; the highlight moves once its
 * menuIdChanged signal comes back, and other signals rebuild the rows, set switches or refresh
 * notes and marks. A tree change deletes and recreates the rows, so callbacks keep an entry's id
 * and look the entry up again when they need it. The rows' container takes the keys for the list,
 * through an event filter, and the active row wears the focus ring on its behalf.
 */
#include "ui/list/sidebar.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/editor/remote_bar.h"
#include "ui/list/entry_filter.h"
#include "ui/look/focus_ring.h"
#include "ui/look/icons.h"
#include "ui/look/readable_colors.h"
#include "ui/state/app_state.h"
#include "ui/state/hosts_hints.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

constexpr int kRowHeight = 56;
constexpr int kIconSize = 16;
constexpr int kMarkSize = 14;
constexpr int kMarkGap = 6;

// A QFont holds its size either in pixels or in points, and the unused one reads as -1, so the
// unit in use is found first. A 14 px font gives 12 px, while 10 px gives 9 rather than 8 because
// of the floor.
QFont noteFont(const QFont& base) {
  QFont small = base;
  if (small.pixelSize() > 0) {
    small.setPixelSize(std::max(9, small.pixelSize() - 2));
  } else {
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1.5));
  }
  return small;
}

}  // namespace

// `toggle` may be null, as it is for the system hosts row; the row then has no layout. Otherwise
// the row becomes the switch's parent and deletes it along with itself.
SidebarRow::SidebarRow(const QString& id, const QString& glyph, const QString& title,
                       Switch* toggle, QWidget* parent)
    : QWidget(parent), id_(id), glyph_(glyph), title_(title), toggle_(toggle) {
  setFixedHeight(kRowHeight);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QString());
  if (toggle_) {
    toggle_->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 20, 0);
    layout->addStretch(1);
    layout->addWidget(toggle_, 0, Qt::AlignVCenter);
  }
}

void SidebarRow::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

void SidebarRow::setFocusShown(bool shown) {
  if (focusShown_ == shown) return;
  focusShown_ = shown;
  update();
}

void SidebarRow::setTheme(const Palette& palette) {
  palette_ = palette;
  if (toggle_) toggle_->setColors(palette.accent, palette.border);
  update();
}

// The switch's place comes from the layout, so the result follows it once the layout has run.
// Without a switch, a row 239 pixels wide has room up to 219.
int SidebarRow::contentRight() const {
  return toggle_ ? toggle_->geometry().left() - 10 : width() - 20;
}

// With the content ending at 200, mark 0 starts at 186 and mark 1 at 166; both are centred in the
// 56 pixel row at y = 21.
QRect SidebarRow::markRect(int index) const {
  // Marks line up from the right, the first nearest the switch.
  const int right = contentRight() - index * (kMarkSize + kMarkGap);
  return QRect(right - kMarkSize, (height() - kMarkSize) / 2, kMarkSize, kMarkSize);
}

// Text starts at 46, after the margin, the icon and a gap. Marks take their room first: with the
// content ending at 200 and two marks, the title stops at 160. The width is held at zero or more,
// so a narrow row never gives a negative one.
QRect SidebarRow::titleRect() const {
  const int left = 20 + kIconSize + 10;
  int right = contentRight();
  if (!marks_.isEmpty()) right = markRect(int(marks_.size()) - 1).left() - kMarkGap;
  if (note_.isEmpty()) return QRect(left, 0, std::max(0, right - left), height());
  // Title and note share the row's height as two lines centred together.
  const int titleHeight = QFontMetrics(font()).height();
  const int noteHeight = QFontMetrics(noteFont(font())).height();
  // For a title 17 pixels high and a note of 14, the top is (56 - 17 - 14 - 2) / 2 = 11, which
  // puts the note at 30.
  const int top = (height() - titleHeight - noteHeight - 2) / 2;
  return QRect(left, top, std::max(0, right - left), titleHeight);
}

QRect SidebarRow::noteRect() const {
  const QRect title = titleRect();
  // QRect::bottom() is the last row of pixels inside the rectangle, so adding 3 leaves the two
  // free pixels that titleRect counted between the lines.
  return QRect(title.left(), title.bottom() + 3, title.width(),
               QFontMetrics(noteFont(font())).height());
}

QString SidebarRow::shownTitle() const {
  return QFontMetrics(font()).elidedText(title_, Qt::ElideRight, titleRect().width());
}

// Adding or removing a note also moves the title, since titleRect switches between one line and
// two; repainting is enough because the boxes are worked out again on each call.
void SidebarRow::setNote(const QString& note) {
  if (note_ == note) return;
  note_ = note;
  update();
}

void SidebarRow::setMarks(const QList<RowMark>& marks) {
  if (marks_ == marks) return;
  marks_ = marks;
  update();
}

bool SidebarRow::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (int i = 0; i < marks_.size(); ++i) {
      // Growing each 14 pixel mark by 3 on every side makes a 20 pixel target. Marks are 20 pixels
      // apart, so neighbouring targets touch without overlapping.
      if (markRect(i).adjusted(-3, -3, 3, 3).contains(help->pos())) {
        QToolTip::showText(help->globalPos(), marks_[i].toolTip, this, markRect(i));
        return true;
      }
    }
    // Away from the marks the old tip is taken down, and ignoring the event lets Qt offer it to
    // the parent widget.
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

void SidebarRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The background tint goes down first and the focus ring last, so the tint covers nothing and
  // the ring stays on top of the marks and text.
  if (active_ || hoverTinted()) painter.fillRect(rect(), palette_.tint(9));
  const QColor color = active_ ? readableOn(palette_.accent, palette_.background) : palette_.text;
  const QPixmap icon = iconPixmap(glyph_, color, kIconSize, devicePixelRatioF());
  painter.drawPixmap(QRect(20, (height() - kIconSize) / 2, kIconSize, kIconSize), icon);
  painter.setPen(color);
  const int align = note_.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom;
  painter.drawText(titleRect(), align | Qt::AlignLeft, shownTitle());
  if (!note_.isEmpty()) {
    const QFont small = noteFont(font());
    painter.setFont(small);
    painter.setPen(readableOn(palette_.info, palette_.background));
    const QRect box = noteRect();
    painter.drawText(box, Qt::AlignTop | Qt::AlignLeft,
                     QFontMetrics(small).elidedText(note_, Qt::ElideRight, box.width()));
  }
  for (int i = 0; i < marks_.size(); ++i) {
    const RowMark& mark = marks_[i];
    painter.drawPixmap(markRect(i),
                       iconPixmap(mark.glyph, mark.color, kMarkSize, devicePixelRatioF()));
  }
  if (focusShown_) paintFocusRing(painter, QRectF(rect()).adjusted(2, 1, -3, -1), 4);
}

// Selection happens on the press, not the release. Other buttons go to the base class, which
// leaves the event for the parent.
void SidebarRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    emit clicked();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SidebarRow::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  emit contextRequested(event->globalPos());
}

bool SidebarRow::hoverTinted() const {
  if (!hovered_ || !isVisible()) return false;
  // The row may not hear that the pointer left: the list scrolled under it, an overlay opened over
  // it or closed with the pointer elsewhere. What lies under the pointer now decides.
  QWidget* top = window();
  QWidget* under = top->childAt(top->mapFromGlobal(QCursor::pos()));
  // The switch is a child of the row, so a pointer over it still counts as over the row. Outside
  // the window childAt() gives null, which fails both tests.
  return under == this || isAncestorOf(under);
}

void SidebarRow::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

Sidebar::Sidebar(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      scroll_(new QScrollArea(this)),
      rows_(new RowList),
      overlayBar_(new QScrollBar(Qt::Vertical, this)),
      filter_(new EntryFilter(state, this)) {
  setObjectName(QStringLiteral("sidebar"));
  setFixedWidth(240);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows take the keys, reached with Tab; a click on a row leaves the keys where they were.
  scroll_->setFocusPolicy(Qt::NoFocus);
  rows_->setFocusPolicy(Qt::TabFocus);
  rows_->installEventFilter(this);
  rows_->setObjectName(QStringLiteral("sidebarRows"));
  rows_->setAttribute(Qt::WA_TranslucentBackground);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* rowsLayout = new QVBoxLayout(rows_);
  // The one pixel on the right keeps the rows off the border line that paintEvent draws at the
  // sidebar's edge.
  rowsLayout->setContentsMargins(0, 0, 1, 0);
  rowsLayout->setSpacing(0);
  // The stretch stays last and pushes the rows to the top; rebuild() inserts its rows at indexes
  // before it.
  rowsLayout->addStretch(1);
  scroll_->setWidget(rows_);

  // A thin bar over the rows' right edge that takes no width from them.
  QScrollBar* inner = scroll_->verticalScrollBar();
  // The inner bar is never displayed but still does the scrolling. Its range and page step are
  // copied to the overlay bar, which shows only when there is something to scroll.
  connect(inner, &QScrollBar::rangeChanged, this, [this](int min, int max) {
    overlayBar_->setRange(min, max);
    overlayBar_->setPageStep(scroll_->verticalScrollBar()->pageStep());
    overlayBar_->setVisible(max > min);
  });
  // The two bars drive each other. This ends after one round because setValue() with the value
  // already held emits nothing.
  connect(inner, &QScrollBar::valueChanged, overlayBar_, &QScrollBar::setValue);
  connect(overlayBar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
  overlayBar_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(filter_);
  layout->addWidget(scroll_);
  connect(filter_, &EntryFilter::resultsChanged, this, &Sidebar::applyFilter);
  connect(filter_, &EntryFilter::accepted, this, [this] {
    // The system hosts row is at index 0 of this list, so index 1 is the first entry the filter
    // shows.
    const QList<SidebarRow*> rows = shownRows();
    // The first entry found, or the system hosts item when none is.
    if (!rows.isEmpty()) state_.onChangeMenuId(rows.size() > 1 ? rows[1]->id() : rows[0]->id());
  });

  connect(&state_, &AppState::treeDataChanged, this, &Sidebar::rebuild);
  connect(&state_, &AppState::menuIdChanged, this, &Sidebar::highlight);
  connect(&state_, &AppState::entriesSwitched, this, &Sidebar::followSwitches);
  connect(&state_.hints(), &HostsHints::changed, this, &Sidebar::redecorate);
  connect(&state_, &AppState::remoteStateChanged, this, &Sidebar::redecorate);
  rebuild();
}

void Sidebar::setTheme(const Palette& palette) {
  palette_ = palette;
  filter_->setTheme(palette);
  rows_->setFont(font());
  if (systemRow_) systemRow_->setTheme(palette);
  for (SidebarRow* row : entryRows_) row->setTheme(palette);
  // Marks carry colours copied from the palette when they were made, so a new theme has to build
  // them again.
  redecorate();
  update();
}

// Returns null for an id that has no row, which callers have to check; an entry id can outlast its
// row.
SidebarRow* Sidebar::rowFor(const QString& id) const {
  if (id == AppState::ROOT_ID) return systemRow_;
  for (SidebarRow* row : entryRows_) {
    if (row->id() == id) return row;
  }
  return nullptr;
}

// Pointers to rows taken before this call dangle after it, including those from entryRows() and
// rowFor(). The new rows start inactive and without accessible names for their switches, which is
// why retranslate() and highlight() close the rebuild.
void Sidebar::rebuild() {
  auto* layout = static_cast<QVBoxLayout*>(rows_->layout());
  delete systemRow_;
  qDeleteAll(entryRows_);
  entryRows_.clear();

  // The system hosts item keeps its Chinese name in both languages and has no switch or menu.
  systemRow_ = new SidebarRow(AppState::ROOT_ID, QStringLiteral("system"),
                              QStringLiteral("系统配置"), nullptr, rows_);
  systemRow_->setObjectName(QStringLiteral("systemRow"));
  connect(systemRow_, &SidebarRow::clicked, this,
          [this] { state_.onChangeMenuId(AppState::ROOT_ID); });
  layout->insertWidget(0, systemRow_);

  // Index 0 belongs to the system hosts row; counting on from 1 keeps the entries in tree order.
  int index = 1;
  for (const EntryItem& item : state_.treeData()) {
    auto* toggle = new Switch;
    toggle->setChecked(item._status);
    const QString glyph = isRemoteItem(item) ? QStringLiteral("globe") : QStringLiteral("document");
    auto* row = new SidebarRow(item.id, glyph, item.name, toggle, rows_);
    row->setObjectName(QStringLiteral("entryRow"));
    const QString id = item.id;
    connect(row, &SidebarRow::clicked, this, [this, id] { state_.onChangeMenuId(id); });
    connect(row, &SidebarRow::contextRequested, this, [this, id](const QPoint& globalPos) {
      // The entry is looked up when the menu is asked for, as it may have changed since the row
      // was built; if it is gone, nothing opens.
      if (const EntryItem* live = state_.findItem(id)) {
        state_.onHandleContextMenu(window()->mapFromGlobal(globalPos), *live);
      }
    });
    // The clicked signal comes from the user or click(), not from setChecked(), so
    // followSwitches() can set a switch without sending the change back to AppState.
    connect(toggle, &QAbstractButton::clicked, this,
            [this, id](bool checked) { state_.onToggleStatus(id, checked); });
    layout->insertWidget(index++, row);
    entryRows_.append(row);
    // A filter in use keeps its effect across a rebuild.
    row->setVisible(filter_->shows(item.id));
    decorate(row, item);
  }
  systemRow_->setTheme(palette_);
  for (SidebarRow* row : entryRows_) row->setTheme(palette_);
  retranslate();
  highlight();
}

void Sidebar::retranslate() {
  rows_->setAccessibleName(zt("配置列表"));
  for (SidebarRow* row : entryRows_)
    row->toggle()->setAccessibleName(zt("开关：%1").arg(row->title()));
}

void Sidebar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // Both calls are needed: one renews the names of the list and its switches, the other the
    // descriptions that decorate() put together in the former language.
    retranslate();
    redecorate();
  }
  QWidget::changeEvent(event);
}

// The group and the filter's finding share one line: "dev" and "2 lines" become "dev · 2 lines",
// and either alone stands without the separator. The hint mark is added first, so it sits nearest
// the switch, with the remote marks to its left.
void Sidebar::decorate(SidebarRow* row, const EntryItem& item) {
  QString note = entryGroup(item);
  QList<RowMark> marks;
  if (const QString found = filter_->note(item.id); !found.isEmpty()) {
    note = note.isEmpty() ? found : note + QStringLiteral(" · ") + found;
  }
  if (const QList<Hint> hints = state_.hints().hintsFor(item.id); !hints.isEmpty()) {
    marks.append(RowMark{QStringLiteral("warning"), palette_.warning, hintsSummary(hints)});
  }
  marks += remoteRowMarks(state_, item, palette_);
  row->setNote(note);
  row->setMarks(marks);
  // Spoken after the entry's name and whether it is on.
  QStringList described;
  // The description is built from the parts, not from the note, so that the group can be spoken
  // with its label.
  if (const QString group = entryGroup(item); !group.isEmpty()) {
    described.append(zt("分组：%1").arg(group));
  }
  if (const QString found = filter_->note(item.id); !found.isEmpty()) described.append(found);
  for (const RowMark& mark : marks) {
    // Tooltips may run over several lines; simplified() folds line breaks and repeated spaces into
    // single spaces.
    if (!mark.toolTip.isEmpty()) described.append(mark.toolTip.simplified());
  }
  row->setAccessibleDescription(described.join(QStringLiteral(" · ")));
}

void Sidebar::redecorate() {
  for (SidebarRow* row : entryRows_) {
    // A row whose entry is no longer listed keeps what it shows.
    if (const EntryItem* item = state_.listedItem(row->id())) decorate(row, *item);
  }
}

void Sidebar::followSwitches(const QStringList& ids, bool on) {
  for (const QString& id : ids) {
    SidebarRow* row = rowFor(id);
    if (row && row->toggle()) row->toggle()->setChecked(on);
  }
}

void Sidebar::applyFilter() {
  // Every row stays built; a row filtered out is only hidden, and the selection stays where it
  // was, so the editor keeps its text.
  for (SidebarRow* row : entryRows_) row->setVisible(filter_->shows(row->id()));
  redecorate();
}

QList<SidebarRow*> Sidebar::shownRows() const {
  QList<SidebarRow*> rows;
  if (systemRow_) rows.append(systemRow_);
  for (SidebarRow* row : entryRows_) {
    // isHidden() tells whether this row itself was hidden. isVisible() would also be false while
    // the whole sidebar is out of view, and would drop rows the filter lets through.
    if (!row->isHidden()) rows.append(row);
  }
  return rows;
}

void Sidebar::moveSelection(int step) {
  QList<SidebarRow*> rows{systemRow_};
  rows.append(entryRows_);
  if (!systemRow_) return;
  const QString active = state_.getActiveMenuId();
  // If no row matches the active id, counting starts from the system hosts row.
  qsizetype at = 0;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i]->id() == active) at = i;
  }
  // The nearest row shown in that direction; a row the filter hides still marks the place.
  const qsizetype direction = step < 0 ? -1 : 1;
  // With rows system, A, B (hidden), C and A selected, one step down skips B and lands on C. Five
  // steps also end on C, because the loop stops at the last row reached when it runs off the list.
  qsizetype to = at;
  for (int left = std::abs(step); left > 0; --left) {
    qsizetype next = to + direction;
    while (next >= 0 && next < rows.size() && rows[next]->isHidden()) next += direction;
    if (next < 0 || next >= rows.size()) break;
    to = next;
  }
  if (to == at) return;
  scroll_->ensureWidgetVisible(rows[to], 0, 0);
  state_.onChangeMenuId(rows[to]->id());
}

void Sidebar::highlight() {
  const QString active = state_.getActiveMenuId();
  if (systemRow_) systemRow_->setActive(active == AppState::ROOT_ID);
  for (SidebarRow* row : entryRows_) row->setActive(row->id() == active);
  // The ring depends on which row is active, so it is set after the active flags.
  showFocus();
}

QWidget* Sidebar::keyTarget() const {
  return rows_;
}

void Sidebar::showFocus() {
  const bool focused = rows_->hasFocus();
  if (systemRow_) systemRow_->setFocusShown(focused && systemRow_->isActive());
  for (SidebarRow* row : entryRows_) row->setFocusShown(focused && row->isActive());
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == rows_) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // Focus has already moved when these events arrive, so hasFocus() gives the new state. The
        // event still goes on to the container.
        showFocus();
        break;
      case QEvent::KeyPress:
        if (listKey(static_cast<QKeyEvent*>(event))) return true;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool Sidebar::listKey(QKeyEvent* key) {
  // Arrow and navigation keys can arrive with the keypad flag set, which would otherwise fail the
  // comparison with NoModifier.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  const QList<SidebarRow*> rows = shownRows();
  SidebarRow* active = rowFor(state_.getActiveMenuId());
  if (mods == Qt::NoModifier) {
    switch (key->key()) {
      case Qt::Key_Up:
        moveSelection(-1);
        return true;
      case Qt::Key_Down:
        moveSelection(1);
        return true;
      case Qt::Key_Home:
        // The list has one row more than it has entries, so a step of that size reaches the end
        // from anywhere: with 5 entries it is -6, and moveSelection() stops at the first row
        // shown.
        moveSelection(-int(entryRows_.size()) - 1);
        return true;
      case Qt::Key_End:
        moveSelection(int(entryRows_.size()) + 1);
        return true;
      case Qt::Key_Space:
        // The same as a click on the row's switch: the switch moves and the entry is saved.
        if (active && active->toggle()) active->toggle()->click();
        return true;
      default:
        break;
    }
  }
  const bool menuKey = key->key() == Qt::Key_Menu && mods == Qt::NoModifier;
  const bool shiftF10 = key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier;
  if (menuKey || shiftF10) {
    // Only entry rows have a menu; it opens under the row's title.
    if (active && active->toggle() && rows.contains(active)) {
      // Scrolling comes before the position is mapped, since it moves the row within the window.
      scroll_->ensureWidgetVisible(active, 0, 0);
      if (const EntryItem* live = state_.findItem(active->id())) {
        // 46 is the title's left edge from titleRect(), and 8 above the bottom of a 56 pixel row
        // is y = 48.
        const QPoint at = active->mapTo(window(), QPoint(46, active->height() - 8));
        state_.onHandleContextMenu(at, *live);
      }
    }
    return true;
  }
  return false;
}

void Sidebar::placeScrollBar() {
  // The bar is in no layout, so each resize places it by hand. At 240 pixels wide it covers x 233
  // to 238 and leaves the border line at 239 clear.
  overlayBar_->setGeometry(width() - 1 - 6, 0, 6, height());
  overlayBar_->raise();
}

void Sidebar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeScrollBar();
}

void Sidebar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(width() - 1, 0, 1, height()), palette_.border);
}

}  // namespace zun::ui
