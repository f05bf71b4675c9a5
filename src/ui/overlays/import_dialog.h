#pragma once

#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStringList>

#include "ui/overlays/form_overlay.h"
#include "ui/state/app_state.h"

namespace zun::ui {

class ImportRowDelegate;

// Previews the import of a file and imports it: one row per element of the file saying what the
// import does with it (add, replace which entry, skip and why), a choice of appending or
// replacing, which previews again, and the import itself. Several files are previewed and
// imported one after another, each after the one before it was imported or skipped.
class ImportDialog : public FormOverlay {
  Q_OBJECT
 public:
  // What a row of the preview holds, beside its text.
  enum Role { ActionRole = Qt::UserRole, NameRole, DetailRole };

  ImportDialog(AppState& state, QWidget* parent);
  // Opens the preview of the first file; files given while it is open follow the others.
  void openFiles(const QStringList& paths);
  void onSetVisible(bool visible);

  QLabel* fileLabel() const { return file_; }
  QRadioButton* appendChoice() const { return append_; }
  QRadioButton* replaceChoice() const { return replace_; }
  QLabel* summary() const { return summary_; }
  QListWidget* rows() const { return rows_; }
  QPushButton* importButton() const { return confirm_; }
  // The file previewed now, and those that follow it.
  const QString& currentFile() const { return current_; }
  const QStringList& waitingFiles() const { return waiting_; }
  // Whether a preview has been asked for and not yet answered.
  bool isPreviewing() const { return previewing_; }

 protected:
  bool formComplete() const override;
  void confirm() override;
  // Skips the file shown; the next one, if any, is shown.
  void dismiss() override;
  void retranslateForm() override;
  void themeChanged() override;

 private:
  QString mode() const;
  void showNext();
  void preview();
  void showAnswer();
  void setSummary(const QString& text, const char* tone);

  AppState& state_;
  QString current_;
  QStringList waiting_;
  int position_ = 0;  // of the current file among those given since the dialog opened
  int total_ = 0;
  int previewRun_ = 0;
  bool previewing_ = false;
  ImportAnswer answer_;
  QString failure_;  // why the last import failed, until the next preview
  QLabel* file_;
  QLabel* modeLabel_;
  QRadioButton* append_;
  QRadioButton* replace_;
  QLabel* note_;
  QLabel* summary_;
  QListWidget* rows_;
  ImportRowDelegate* delegate_;
};

}  // namespace zun::ui
