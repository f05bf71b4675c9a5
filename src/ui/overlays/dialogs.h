#pragma once

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "ui/look/theme.h"
#include "ui/state/app_state.h"

namespace zun::ui {

class RemoteFields;
class Switch;

// A modal layer inside the window: it dims the whole window with its rounded corners, takes every
// click, and holds a centred card with a title, a body and a footer.
class Overlay : public QWidget {
  Q_OBJECT
 public:
  Overlay(int cardWidth, QWidget* parent);
  void setTheme(const Palette& palette);
  QWidget* card() const { return card_; }
  bool isOpen() const { return isVisible(); }

 protected:
  void open();
  void close();
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A click on the dimmed area outside the card.
  virtual void outsideClicked() {}
  virtual void themeChanged() {}

  Palette palette_;
  QWidget* card_;
};

// A dialog holding a form: a heading, the body its subclass gives, and a footer with cancel and
// confirm. Confirm is offered while the form is complete and the dialog is not busy; Enter in a
// field confirms the same way, and a busy dialog takes neither button.
class FormOverlay : public Overlay {
  Q_OBJECT
 public:
  explicit FormOverlay(QWidget* parent);
  void retranslate();

  QLabel* heading() const { return heading_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  bool isBusy() const { return busy_; }

 protected:
  // Lays out the card around `body`: made after the body's fields, the footer's buttons come
  // after them in the focus chain.
  void setBody(QLayout* body);
  // Whether the form may be confirmed as it stands.
  virtual bool formComplete() const = 0;
  // The confirm step, run only for a complete form of a dialog that is not busy.
  virtual void confirm() = 0;
  // What cancel does.
  virtual void dismiss() = 0;
  // The heading, the confirm button's text and the body's texts.
  virtual void retranslateForm() = 0;

  // Confirms if the form is complete and nothing is busy.
  void submit();
  void setBusy(bool busy);
  void updateButtons();
  void changeEvent(QEvent* event) override;

  QLabel* heading_;
  QPushButton* cancel_ = nullptr;
  QPushButton* confirm_ = nullptr;

 private:
  bool busy_ = false;
};

// Adds an entry or edits an entry's title and switch.
class HandlerHostDialog : public FormOverlay {
  Q_OBJECT
 public:
  HandlerHostDialog(AppState& state, QWidget* parent);
  void onSetVisible(bool visible, const HostDialogOptions& options = {});

  QLineEdit* titleField() const { return title_; }
  Switch* statusSwitch() const { return status_; }
  QPushButton* saveButton() const { return confirm_; }
  // The entry's group, with the groups in use offered as the user types or opens the list.
  QLineEdit* groupField() const { return group_; }
  QCompleter* groupChoices() const { return groupChoices_; }
  QAction* groupListAction() const { return groupList_; }
  QRadioButton* remoteChoice() const { return remote_; }
  RemoteFields* remoteFields() const { return remoteFields_; }

 protected:
  bool formComplete() const override;
  void confirm() override;
  void dismiss() override { onSetVisible(false); }
  void retranslateForm() override;
  void themeChanged() override;

 private:
  // The group field: its row, what it shows for an entry, and the entry's members with the group
  // typed (set, or removed when left empty).
  QLayout* buildGroupRow();
  void showGroup(const EntryItem& row);
  void applyGroup(EntryItem& entry) const;
  void retranslateGroup();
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
  QLabel* groupLabel_ = nullptr;
  QLineEdit* group_ = nullptr;
  QCompleter* groupChoices_ = nullptr;
  QAction* groupList_ = nullptr;
  QString shownGroup_;  // the entry's group as the dialog opened
};

// Asks for the system password when a save was refused for lack of rights.
class PermissionDialog : public FormOverlay {
  Q_OBJECT
 public:
  PermissionDialog(AppState& state, QWidget* parent);
  void onSetVisible(bool visible);

  QLineEdit* passwordField() const { return password_; }
  bool isLoading() const { return isBusy(); }

 protected:
  bool formComplete() const override;
  void confirm() override;
  void dismiss() override { onSetVisible(false); }
  void retranslateForm() override;
  void themeChanged() override;

 private:
  AppState& state_;
  QLabel* notice_;
  QLabel* passwordLabel_;
  QLineEdit* password_;
  QAction* reveal_;
};

// The confirmation before an entry is deleted. Its texts are the same in both languages.
class ConfirmDeleteBox : public Overlay {
  Q_OBJECT
 public:
  ConfirmDeleteBox(AppState& state, QWidget* parent);
  void ask(const EntryItem& item);

  QLabel* message() const { return message_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void outsideClicked() override;
  void themeChanged() override;

 private:
  AppState& state_;
  QString id_;
  QLabel* title_;
  QLabel* icon_;
  QLabel* message_;
  QPushButton* closeButton_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

}  // namespace zun::ui
