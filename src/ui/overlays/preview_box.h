#pragma once

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <vector>

#include "ui/overlays/overlay.h"
#include "ui/state/app_state.h"

namespace zun::ui {

class CodeEditor;
class EntryGutter;
class Switch;

// The hosts file as the next write would leave it, read-only: the entry of each line beside it,
// lines that take no effect dimmed with the reason on hover, and how it differs from the file now.
class PreviewBox : public Overlay {
  Q_OBJECT
 public:
  PreviewBox(AppState& state, QWidget* parent);
  // Opens and asks for the preview; it shows once the worker has it ready.
  void openPreview();
  // The words shown on hover over a 1-based line of the preview; empty where it takes effect.
  QString lineNote(int line) const;
  const HostsPreview* preview() const { return preview_.get(); }

 signals:
  // The preview's text is in the editor (or the command failed).
  void shown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void themeChanged() override;

 private:
  void place();
  void show(std::shared_ptr<const HostsPreview> preview);
  void showText();
  void dimVisibleLines();
  void retranslate();
  void checkName();

  AppState& state_;
  QLabel* title_;
  QLabel* summary_;
  Switch* diffSwitch_;
  QLabel* diffLabel_;
  QPushButton* check_;
  QPushButton* closeButton_;
  EntryGutter* gutter_;
  CodeEditor* editor_;
  int dimIndicator_ = 0;
  std::shared_ptr<const HostsPreview> preview_;
  std::vector<bool> dimmed_;  // by 0-based line: dimmed already
  int asked_ = 0;
};

}  // namespace zun::ui
