#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <memory>

#include "ui/state/app_state.h"

namespace zun::ui {

// The entry dialog's block for a remote entry: the address its text is fetched from and how often
// it is fetched again.
class RemoteFields : public QWidget {
  Q_OBJECT
 public:
  explicit RemoteFields(QWidget* parent);

  // Fills the fields from an entry: its address and interval, or empty ones for an entry that has
  // none.
  void load(const EntryItem& row);
  // Whether the address is one a remote entry can be fetched from; if not, says why under it.
  bool check();
  bool isFilled() const;
  QString url() const;
  int refreshSeconds() const;
  // The members `row` keeps with this address and interval. A changed address drops what the
  // last fetch learnt of the old one (its validators, its time, its error).
  std::shared_ptr<const Json> members(const EntryItem& row) const;
  void retranslate();

  QLineEdit* urlField() const { return url_; }
  QComboBox* intervalBox() const { return interval_; }
  QLabel* errorLabel() const { return error_; }

 signals:
  void changed();
  void submitted();

 private:
  QLabel* urlLabel_;
  QLineEdit* url_;
  QLabel* error_;
  QLabel* intervalLabel_;
  QComboBox* interval_;
};

// Why `text` is not an address a remote entry can be fetched from (http, https or file); empty
// when it is one.
QString remoteUrlProblem(const QString& text);

}  // namespace zun::ui
