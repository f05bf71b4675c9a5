/*
 * Builds the widgets and layouts that forms are put together from, leaving their look to object
 * names and properties that a style sheet can select on. The row functions return layouts without
 * a parent, so the caller must install them.
 */
#include "form_widgets.h"

namespace zun::ui {

QLabel* formLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedWidth(100);
  label->setObjectName(QStringLiteral("formLabel"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Long English labels wrap inside their 100 px rather than being cut.
  label->setWordWrap(true);
  return label;
}

// "标题:" with the required mark in front.
QString requiredLabel(const QString& text) {
  // The label becomes rich text, so the caller's text is escaped: "A<B" goes in as "A&lt;B" and
  // shows as written.
  return QStringLiteral("<span style=\"color:#f56c6c\">*</span> ") + text.toHtmlEscaped() +
         QLatin1Char(':');
}

QHBoxLayout* formRow(QLabel* label, QWidget* field) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(label);
  // The field takes all the width the fixed label leaves.
  row->addWidget(field, 1);
  return row;
}

QPushButton* footerButton(QWidget* parent, bool primary) {
  auto* button = new QPushButton(parent);
  button->setProperty("primary", primary);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(32);
  return button;
}

QHBoxLayout* footer(QPushButton* cancel, QPushButton* confirm) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(20, 10, 20, 20);
  row->setSpacing(12);
  // The stretch takes the spare width and pushes both buttons right, confirm outermost.
  row->addStretch(1);
  row->addWidget(cancel);
  row->addWidget(confirm);
  return row;
}

QLabel* headingLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("dialogTitle"));
  label->setProperty("padded", true);
  return label;
}

}  // namespace zun::ui
