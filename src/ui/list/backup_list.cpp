#include "ui/list/backup_list.h"
#include "ui/overlays/focus_trap.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zun::ui {
namespace {

// The list keeps this far from the window's edges, and is at least this large.
constexpr int kMargin = 8;
constexpr int kMinWidth = 160;
constexpr int kMinHeight = 60;

// A size in one style of unit at every magnitude: bytes, then KB and MB with one decimal.
QString sizeText(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  const double kb = bytes / 1024.0;
  if (kb < 1024) return QStringLiteral("%1 KB").arg(kb, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(kb / 1024.0, 0, 'f', 1);
}

QString describe(const BackupInfo& backup) {
  const QString when = QDateTime::fromString(backup.time, Qt::ISODate)
                           .toLocalTime()
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return QStringLiteral("%1  ·  %2  ·  %3")
      .arg(when.isEmpty() ? backup.time : when, sizeText(backup.size), backup.name);
}

}  // namespace

BackupList::BackupList(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), list_(new QListWidget(this)), empty_(new QLabel(this)) {
  setObjectName(QStringLiteral("backupList"));
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(list_);
  layout->addWidget(empty_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setTextElideMode(Qt::ElideMiddle);
  empty_->setContentsMargins(12, 8, 12, 8);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    hide();
    state_.onShowBackup(item->data(Qt::UserRole).toString());
  });
  new FocusTrap(this, [this] { hide(); });
  hide();
}

void BackupList::popUp(QPoint anchor) {
  state_.onListBackups([this, anchor](const QList<BackupInfo>& backups) {
    list_->clear();
    for (const BackupInfo& backup : backups) {
      auto* item = new QListWidgetItem(describe(backup), list_);
      item->setData(Qt::UserRole, backup.name);
    }
    list_->setVisible(!backups.isEmpty());
    empty_->setVisible(backups.isEmpty());
    empty_->setText(QStringLiteral("—"));
    // As large as its lines, as far as the window has room below the button and across: lines
    // that do not fit in height scroll, lines that do not fit in width are cut in the middle.
    ensurePolished();
    list_->ensurePolished();
    const QWidget* top = parentWidget();
    const QMargins around = layout()->contentsMargins();
    const int chrome = 2 * list_->frameWidth();
    const int roomWidth = std::max(kMinWidth, top->width() - 2 * kMargin);
    const int roomHeight = std::max(kMinHeight, top->height() - anchor.y() - kMargin);
    int width = kMinWidth;
    int height = empty_->sizeHint().height() + around.top() + around.bottom();
    if (!backups.isEmpty()) {
      int lines = 0;
      for (int row = 0; row < list_->count(); ++row) lines += list_->sizeHintForRow(row);
      width = list_->sizeHintForColumn(0) + chrome + around.left() + around.right();
      height = lines + chrome + around.top() + around.bottom();
      if (height > roomHeight) {
        height = roomHeight;
        width += list_->verticalScrollBar()->sizeHint().width();
      }
      width = std::clamp(width, kMinWidth, roomWidth);
    }
    const int x =
        std::clamp(anchor.x() - width, kMargin, std::max(kMargin, top->width() - kMargin - width));
    setGeometry(x, anchor.y(), width, height);
    raise();
    show();
    qApp->installEventFilter(this);
  });
}

// A click anywhere else closes the list.
bool BackupList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) {
      hide();
      qApp->removeEventFilter(this);
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zun::ui
