#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "ui/look/theme.h"

namespace zun::ui {

// A box filled with a colour text, framed in light grey; empty text shows an empty box.
class ColorSwatch : public QWidget {
 public:
  explicit ColorSwatch(QWidget* parent);
  void setColor(const QString& color);
  const QString& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString color_;
};

// The colour picker's drop-down, drawn inside the window rather than as a native dialog, so nothing
// waits on it and tests drive it like any other widget.
class ColorPanel : public QWidget {
  Q_OBJECT
 public:
  static const QStringList& presets();

  explicit ColorPanel(QWidget* parent);
  // The colour being chosen; it becomes the picker's value only on OK.
  void setColor(const QColor& color);
  const QColor& color() const { return current_; }
  QAbstractButton* presetButton(int index) const { return presets_.at(index); }
  QPushButton* okButton() const { return ok_; }
  QPushButton* clearButton() const { return clear_; }
  QLineEdit* hexField() const { return hex_; }
  void setTheme(const Palette& palette);
  void retranslate();

 signals:
  void confirmed(const QColor& color);
  void cleared();
  void dismissed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void changed();

  QColor current_{Qt::white};
  qreal hue_ = 0.0;
  qreal saturation_ = 0.0;
  qreal value_ = 1.0;
  Palette palette_;
  QWidget* area_;
  QWidget* hueBar_;
  QList<QAbstractButton*> presets_;
  QLineEdit* hex_;
  QPushButton* clear_;
  QPushButton* ok_;
};

// The accent colour field: a small box showing the colour that opens a ColorPanel over the drawer.
// Its value is "#" with six lower-case hex digits, or empty once cleared.
class ColorPicker : public QAbstractButton {
  Q_OBJECT
 public:
  ColorPicker(QWidget* popupHost, QWidget* parent);
  const QString& value() const { return value_; }
  void setValue(const QString& value);
  ColorPanel* panel() const { return panel_; }
  bool isPanelOpen() const;
  void openPanel();
  void closePanel();
  void setTheme(const Palette& palette);
  QSize sizeHint() const override { return {32, 32}; }

 signals:
  // The user confirmed a colour or cleared it.
  void picked(const QString& value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString value_;
  Palette palette_;
  QWidget* host_;
  ColorPanel* panel_;
  bool filtering_ = false;
};

}  // namespace zun::ui
