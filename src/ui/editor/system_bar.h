#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>

#include "ui/list/backup_list.h"
#include "ui/state/app_state.h"
#include "ui/widgets/info_bar.h"

namespace zun::ui {

// Above the read-only system hosts text: bring the shown text in as an entry, or look at the
// versions kept of it.
class SystemBar : public InfoBar {
  Q_OBJECT
 public:
  // `backups` hands out the list of kept versions, made when first asked for.
  SystemBar(AppState& state, std::function<BackupList*()> backups, QWidget* parent);
  void retranslate() override;

  QPushButton* importButton() const { return import_; }
  QPushButton* historyButton() const { return history_; }
  QPushButton* previewButton() const { return preview_; }
  QLabel* caption() const { return caption_; }

 private:
  void refresh();

  AppState& state_;
  std::function<BackupList*()> backups_;
  QLabel* caption_;
  QPushButton* import_;
  QPushButton* history_;
  QPushButton* preview_;
};

}  // namespace zun::ui
