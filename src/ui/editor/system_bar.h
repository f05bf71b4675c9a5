#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "ui/list/backup_list.h"
#include "ui/look/theme.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// Above the read-only system hosts text: bring the shown text in as an entry, or look at the
// versions kept of it.
class SystemBar : public QWidget {
  Q_OBJECT
 public:
  // `backups` hands out the list of kept versions, made when first asked for.
  SystemBar(AppState& state, std::function<BackupList*()> backups, QWidget* parent);
  void setTheme(const Palette& palette);
  void retranslate();

  QPushButton* importButton() const { return import_; }
  QPushButton* historyButton() const { return history_; }
  QPushButton* previewButton() const { return preview_; }
  QLabel* caption() const { return caption_; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  AppState& state_;
  std::function<BackupList*()> backups_;
  Palette palette_;
  QLabel* caption_;
  QPushButton* import_;
  QPushButton* history_;
  QPushButton* preview_;
};

}  // namespace zun::ui
