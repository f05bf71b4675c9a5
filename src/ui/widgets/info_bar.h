#pragma once

#include <QPushButton>
#include <QWidget>

#include "ui/look/palette.h"

namespace zun::ui {

// A strip above the editor that tells about the text shown below it: small texts and flat buttons
// in the accent colour over a line in the border colour. A bar fills in its texts in retranslate(),
// again whenever the language changes.
class InfoBar : public QWidget {
  Q_OBJECT
 public:
  // `name` is the bar's object name, which the style sheet picks its texts by.
  InfoBar(const QString& name, QWidget* parent);
  void setTheme(const Palette& palette);
  virtual void retranslate() = 0;

 protected:
  // A flat button of the bar.
  QPushButton* barButton();
  const Palette& barPalette() const { return palette_; }
  // After a new palette: what the bar draws in its colours itself.
  virtual void themed() {}
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Palette palette_;
};

}  // namespace zun::ui
