/*
 * Base for a bar with a one-pixel line along its bottom edge, which calls themed() after a palette
 * change and retranslate() after a language change.
 */
#include "ui/widgets/info_bar.h"

#include <QEvent>
#include <QPainter>

namespace zun::ui {

InfoBar::InfoBar(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
}

void InfoBar::setTheme(const Palette& palette) {
  // Stored before themed() runs, so that code there can read the new palette.
  palette_ = palette;
  themed();
  update();
}

QPushButton* InfoBar::barButton() {
  auto* button = new QPushButton(this);
  button->setObjectName(QStringLiteral("barButton"));
  button->setCursor(Qt::PointingHandCursor);
  button->setFlat(true);
  return button;
}

void InfoBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette_.border);
}

void InfoBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

}  // namespace zun::ui
