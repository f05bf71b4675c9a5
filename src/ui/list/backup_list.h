#pragma once

#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include "ui/look/theme.h"
#include "ui/state/app_state.h"

namespace zun::ui {

// The kept versions of the hosts file as a floating list; choosing one shows it.
class BackupList : public QWidget {
  Q_OBJECT
 public:
  BackupList(AppState& state, QWidget* parent);
  // Loads the list and shows it with its top-right corner at `anchor` (window pixels).
  void popUp(QPoint anchor);
  // The window's style sheet colours the list.
  void setTheme(const Palette&) {}
  QListWidget* list() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppState& state_;
  QListWidget* list_;
  QLabel* empty_;
};

}  // namespace zun::ui
