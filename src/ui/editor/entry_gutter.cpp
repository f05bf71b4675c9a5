/*
 * Paints a column of names and bars level with the rows of the editor beside it, reading scroll
 * position and row height from the editor at each paint. setPreview() and setColors() only store
 * what to show and ask for a repaint. entryOf() words the label for both the painted names and the
 * tooltip. lineAt() turns a pointer height into a line with the same geometry as paintEvent(), so
 * the two must change together.
 */
#include "ui/editor/entry_gutter.h"

#include <Qsci/qsciscintilla.h>

#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "ui/state/i18n.h"

namespace zun::ui {

EntryGutter::EntryGutter(QsciScintilla& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("entryGutter"));
  setFixedWidth(130);
  // Scrolling the editor does not repaint this separate widget, so the names would stay behind the
  // text without this.
  connect(editor_.verticalScrollBar(), &QScrollBar::valueChanged, this,
          qOverload<>(&QWidget::update));
}

void EntryGutter::setPreview(std::shared_ptr<const HostsPreview> preview) {
  preview_ = std::move(preview);
  update();
}

void EntryGutter::setColors(const QColor& text, const QColor& bar, const QColor& otherBar) {
  text_ = text;
  bar_ = bar;
  otherBar_ = otherBar;
  update();
}

QString EntryGutter::entryOf(int line) const {
  if (!preview_) return {};
  const HostsPreview::Span* span = preview_->spanAt(line);
  if (!span) return {};
  // The two ids tested here get fixed labels, whatever name the span carries.
  if (span->id == QLatin1String("99999")) return zt("系统配置");
  if (span->id.isEmpty()) return QStringLiteral("ZUN");
  return span->name;
}

// With rows 18 high, the text starting at y 0 and 10 lines scrolled away, y 40 falls in row 2 and
// gives 10 + 2 + 1 = 13. Above the text it gives -1.
int EntryGutter::lineAt(int y) const {
  const int height = std::max(1, int(editor_.SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0)));
  const int top =
      editor_.viewport()->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y();
  const int first = int(editor_.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
  return y < top ? -1 : first + (y - top) / height + 1;
}

void EntryGutter::paintEvent(QPaintEvent*) {
  if (!preview_) return;
  QPainter painter(this);
  const int height = std::max(1, int(editor_.SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0)));
  const int top =
      editor_.viewport()->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y();
  const int first = int(editor_.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
  const int lines = int(editor_.SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
  const QFontMetrics metrics(font());
  for (int row = 0; top + row * height < this->height(); ++row) {
    const int line = first + row + 1;
    if (line > lines) break;
    const HostsPreview::Span* span = preview_->spanAt(line);
    if (!span) continue;
    const int y = top + row * height;
    // Neighbouring runs alternate in colour by their index, so spanAt() must return a pointer into
    // this same array.
    const bool odd = (span - preview_->spans.data()) % 2 != 0;
    painter.fillRect(QRect(width() - 4, y, 3, height), odd ? otherBar_ : bar_);
    // A run is named on its first line, and again on the top row when that line is scrolled away.
    if (line != span->first && row != 0) continue;
    painter.setPen(text_);
    const QString name = metrics.elidedText(entryOf(line), Qt::ElideRight, width() - 14);
    painter.drawText(QRect(6, y, width() - 14, height), Qt::AlignVCenter | Qt::AlignLeft, name);
  }
}

bool EntryGutter::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString name = entryOf(lineAt(help->pos().y()));
    if (name.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), name, this);
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace zun::ui
