#pragma once

#include <QLabel>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/look/theme.h"

namespace zun::ui {

// The settings drawer's about page: a card with the logo, the program's name and tagline, what it
// is, what it is built with, where it runs and its version. It rises a little under the pointer.
class AboutPage : public QWidget {
  Q_OBJECT
 public:
  explicit AboutPage(QWidget* parent = nullptr);
  void setTheme(const Palette& palette);
  void retranslate();

  QLabel* introText() const { return intro_; }

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* aboutCard_ = nullptr;
  QVariantAnimation* lift_ = nullptr;
  QLabel* logo_ = nullptr;
  QLabel* tagline_ = nullptr;
  QList<QLabel*> infoGlyphs_;
  QLabel* introTitle_ = nullptr;
  QLabel* intro_ = nullptr;
  QLabel* techTitle_ = nullptr;
  QLabel* platformsTitle_ = nullptr;
  QLabel* version_ = nullptr;
  QWidget* aboutLine_ = nullptr;
};

}  // namespace zun::ui
