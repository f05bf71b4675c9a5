#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "app_state.h"
#include "theme.h"

namespace zun::ui {

// The kept versions of the hosts file as a floating list; choosing one shows it.
class BackupList : public QWidget {
  Q_OBJECT
 public:
  BackupList(AppState& state, QWidget* parent);
  // Loads the list and shows it with its top-right corner at `anchor` (window pixels).
  void popUp(QPoint anchor);
  void setTheme(const Palette& palette);
  QListWidget* list() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppState& state_;
  QListWidget* list_;
  QLabel* empty_;
};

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
};

}  // namespace zun::ui
