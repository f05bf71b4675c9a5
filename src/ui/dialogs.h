#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "app_state.h"
#include "theme.h"

namespace zun::ui {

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

// Adds an entry or edits an entry's title and switch.
class HandlerHostDialog : public Overlay {
  Q_OBJECT
 public:
  HandlerHostDialog(AppState& state, QWidget* parent);
  void onSetVisible(bool visible, const HostDialogOptions& options = {});
  void retranslate();

  QLineEdit* titleField() const { return title_; }
  Switch* statusSwitch() const { return status_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* heading() const { return heading_; }
  const HostDialogOptions& ops() const { return ops_; }

 protected:
  void changeEvent(QEvent* event) override;
  void themeChanged() override;

 private:
  void onSave();
  void updateButtons();

  AppState& state_;
  HostDialogOptions ops_;
  bool loading_ = false;
  QLabel* heading_;
  QLabel* typeLabel_;
  QRadioButton* localFile_;
  QLabel* statusLabel_;
  Switch* status_;
  QLabel* titleLabel_;
  QLineEdit* title_;
  QPushButton* cancel_;
  QPushButton* save_;
};

// Asks for the system password when a save was refused for lack of rights.
class PermissionDialog : public Overlay {
  Q_OBJECT
 public:
  PermissionDialog(AppState& state, QWidget* parent);
  void onSetVisible(bool visible);
  void retranslate();

  QLineEdit* passwordField() const { return password_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  bool isLoading() const { return loading_; }

 protected:
  void changeEvent(QEvent* event) override;
  void themeChanged() override;

 private:
  void onSave();
  void updateButtons();

  AppState& state_;
  bool loading_ = false;
  QLabel* heading_;
  QLabel* notice_;
  QLabel* passwordLabel_;
  QLineEdit* password_;
  QAction* reveal_;
  QPushButton* cancel_;
  QPushButton* confirm_;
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
