#pragma once

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace zun::ui {

// Pieces shared by the dialogs and the settings panel, styled by the window's style sheet.

// A drop-down list in the palette, with its own chevron, 32 px high.
QComboBox* comboBox(QWidget* parent);

// A form label 100 px wide, right-aligned.
QLabel* formLabel(QWidget* parent);
// "text:" with the required mark in front, as rich text.
QString requiredLabel(const QString& text);
// Names `field` for assistive technology by what `label` shows (without the required mark and the
// colon) and makes the label its buddy; called again whenever the label's text changes.
void nameByLabel(QWidget* field, QLabel* label);
// A label and its field on one row.
QHBoxLayout* formRow(QLabel* label, QWidget* field);
// A footer button; `primary` gives it the accent fill.
QPushButton* footerButton(QWidget* parent, bool primary);
// The footer row: buttons right-aligned.
QHBoxLayout* footer(QPushButton* cancel, QPushButton* confirm);
// A dialog's title with its padding.
QLabel* headingLabel(QWidget* parent);
// An overlay that covers the whole window dims the header's close button with the rest, and
// passes the clicks on it through, so the window can be closed whatever is open over it.
void passWindowCloseClicks(QWidget* overlay);

// `base` at `pixels` pixels, and at `weight` when one is given.
QFont pixelFont(const QFont& base, int pixels, int weight = -1);
// A rich-text label that wraps.
QLabel* richLabel(QWidget* parent);
// Text in a block whose lines are `pixels` apart.
QString withLineHeight(const QString& text, int pixels);
// A one-pixel line in the border colour.
QWidget* separator(QWidget* parent);

// Keeps what the user types or pastes into `field` free of blanks at either end, and at most
// `maxLength` UTF-16 code units long once they are gone: an edit that would make it longer keeps
// as much of what it inserted as fits, so a typed character too many has no effect. A blank typed
// at the end stays while the user types on (it may be the start of a blank between two words)
// and goes when the field is left. Texts set by the program are taken as they are.
void trimWhileTyping(QLineEdit* field, int maxLength);

// The buttons Qt puts inside a line edit (clear, show password, open a list) join the Tab order
// after their field and wear the focus ring; Space presses them. Call once the field has them.
void reachFieldButtons(QLineEdit* field);

// The wheel over a drop-down list, number field or slider on `page` scrolls the page around it
// unless that control has the keys: turning the wheel down a page changes no setting.
void wheelScrollsPage(QWidget* page);

}  // namespace zun::ui
