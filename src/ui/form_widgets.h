#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace zun::ui {

// Pieces shared by the dialogs and the settings panel, styled by the window's style sheet.

// A form label 100 px wide, right-aligned.
QLabel* formLabel(QWidget* parent);
// "text:" with the required mark in front, as rich text.
QString requiredLabel(const QString& text);
// A label and its field on one row.
QHBoxLayout* formRow(QLabel* label, QWidget* field);
// A footer button; `primary` gives it the accent fill.
QPushButton* footerButton(QWidget* parent, bool primary);
// The footer row: buttons right-aligned.
QHBoxLayout* footer(QPushButton* cancel, QPushButton* confirm);
// A dialog's title with its padding.
QLabel* headingLabel(QWidget* parent);

}  // namespace zun::ui
