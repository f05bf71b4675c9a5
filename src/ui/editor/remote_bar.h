#pragma once

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QWidget>

#include "ui/list/sidebar.h"
#include "ui/state/app_state.h"
#include "ui/widgets/info_bar.h"

namespace zun::ui {

// A label that shows as much of its text as fits, cut with an ellipsis, and the whole text as its
// tooltip when it is cut.
class FittedLabel : public QLabel {
  Q_OBJECT
 public:
  FittedLabel(Qt::TextElideMode mode, QWidget* parent);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  Qt::TextElideMode mode_;
  QString full_;
};

// Above the read-only text of a remote entry: where it comes from, when it was last fetched, the
// last error, and a button that fetches it now.
class RemoteBar : public InfoBar {
  Q_OBJECT
 public:
  RemoteBar(AppState& state, QWidget* parent);
  void retranslate() override;

  QLabel* urlLabel() const { return url_; }
  QLabel* timeLabel() const { return time_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* refreshButton() const { return refresh_; }

 protected:
  void themed() override;

 private:
  void refresh();

  AppState& state_;
  QLabel* icon_;
  FittedLabel* url_;
  QLabel* time_;
  FittedLabel* error_;
  QPushButton* refresh_;
  QString id_;  // the entry shown
};

// The marks of a remote entry's row: its last refresh failed, or its new text waits for the
// hosts file.
QList<RowMark> remoteRowMarks(const AppState& state, const EntryItem& item, const Palette& palette);

// A time stored as RFC 3339 UTC, in local time as the user reads it; empty when it is not one.
QString localTimeText(const QString& rfc3339);

}  // namespace zun::ui
