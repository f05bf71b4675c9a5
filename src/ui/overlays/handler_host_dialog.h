#pragma once

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/overlays/form_overlay.h"
#include "ui/state/app_state.h"

namespace zun::ui {

class RemoteFields;
class Switch;

// Adds an entry or edits an entry's title and switch.
class HandlerHostDialog : public FormOverlay {
  Q_OBJECT
 public:
  HandlerHostDialog(AppState& state, QWidget* parent);
  void onSetVisible(bool visible, const HostDialogOptions& options = {});

  QPushButton* saveButton() const { return confirm_; }
  // The groups in use, offered as the user types into the group field or opens the list.
  QCompleter* groupChoices() const { return groupChoices_; }
  QAction* groupListAction() const { return groupList_; }
  RemoteFields* remoteFields() const { return remoteFields_; }

 protected:
  bool formComplete() const override;
  void confirm() override;
  void dismiss() override { onSetVisible(false); }
  void retranslateForm() override;
  void themeChanged() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The group field: its row, what it shows for an entry, and the entry's members with the group
  // typed (set, or removed when left empty).
  QLayout* buildGroupRow();
  void showGroup(const EntryItem& row);
  void applyGroup(EntryItem& entry) const;
  void retranslateGroup();
  // The title field with its count of characters against the limit.
  QWidget* buildTitleBox();
  void countTitle();
  // The remote entry's block: the type to choose and the address and interval.
  QWidget* buildTypeChoice();
  void showRemote(const EntryItem& row);
  // Gives a remote entry its members; false when the address is not one to fetch from.
  bool applyRemote(EntryItem& entry, const EntryItem& before);

  AppState& state_;
  HostDialogOptions ops_;
  QLabel* typeLabel_;
  QRadioButton* localFile_;
  QRadioButton* remote_ = nullptr;
  RemoteFields* remoteFields_ = nullptr;
  QLabel* statusLabel_;
  Switch* status_;
  QLabel* titleLabel_;
  QLineEdit* title_;
  QLabel* titleCount_ = nullptr;
  QLabel* groupLabel_ = nullptr;
  QLineEdit* group_ = nullptr;
  QCompleter* groupChoices_ = nullptr;
  QAction* groupList_ = nullptr;
  QWidget* groupRoom_ = nullptr;  // room made under the group field while its list is open
  QString shownGroup_;            // the entry's group as the dialog opened
};

}  // namespace zun::ui
