/*
 * Shows the bar only while the root entry is selected, with the shown backup as its caption.
 * AppState's signals drive refresh(), which sets visibility and caption, while retranslate() sets
 * just the button texts. The list of backups is fetched through backups_ on a click, not at
 * construction.
 */
#include "ui/editor/system_bar.h"

#include <QHBoxLayout>

#include "ui/state/i18n.h"

namespace zun::ui {

SystemBar::SystemBar(AppState& state, std::function<BackupList*()> backups, QWidget* parent)
    : InfoBar(QStringLiteral("systemBar"), parent),
      state_(state),
      backups_(std::move(backups)),
      caption_(new QLabel(this)),
      import_(barButton()),
      history_(barButton()),
      preview_(barButton()) {
  setFixedHeight(32);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 0, 10, 1);
  layout->setSpacing(12);
  layout->addWidget(caption_, 1);
  layout->addWidget(import_);
  layout->addWidget(history_);
  layout->addWidget(preview_);
  preview_->setObjectName(QStringLiteral("previewButton"));
  connect(import_, &QPushButton::clicked, &state_, &AppState::onImportShown);
  connect(history_, &QPushButton::clicked, this, [this] {
    // The corner is in the top-level window's coordinates; popUp gets a point 4 px below the
    // button's right end.
    const QPoint corner = history_->mapTo(window(), history_->rect().bottomRight());
    backups_()->popUp(corner + QPoint(0, 4));
  });
  connect(&state_, &AppState::menuIdChanged, this, &SystemBar::refresh);
  connect(&state_, &AppState::shownBackupChanged, this, &SystemBar::refresh);
  // The signals report only later changes, so the first texts and state are set here.
  retranslate();
  refresh();
}

void SystemBar::retranslate() {
  import_->setText(zt("导入为配置"));
  history_->setText(zt("历史版本"));
  preview_->setText(zt("预览"));
}

void SystemBar::refresh() {
  setVisible(state_.menuId() == AppState::ROOT_ID);
  caption_->setText(state_.shownBackup());
}

}  // namespace zun::ui
