#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

#include "ui/state/hosts_preview_model.h"

class QsciScintilla;

namespace zun::ui {

// Beside a read-only editor showing the hosts text: names the entry each line comes from, with a
// bar for each run of lines. Paints only the lines on screen, so a long text costs nothing more.
class EntryGutter : public QWidget {
  Q_OBJECT
 public:
  EntryGutter(QsciScintilla& editor, QWidget* parent);
  // The lines' sources; null shows nothing.
  void setPreview(std::shared_ptr<const HostsPreview> preview);
  void setColors(const QColor& text, const QColor& bar, const QColor& otherBar);
  // The name shown for the 1-based line (also its tip); empty where the line has no source.
  QString entryOf(int line) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int lineAt(int y) const;

  QsciScintilla& editor_;
  std::shared_ptr<const HostsPreview> preview_;
  QColor text_;
  QColor bar_;
  QColor otherBar_;
};

}  // namespace zun::ui
