/*
 * Paints a row of the import list directly from the model's roles, without child widgets. paint()
 * turns the action string into a colour and a tag, draws the tag at the left, then divides what
 * remains of the row between the name and the detail. The text starts where the tag ends, so a
 * wider tag leaves less room for both.
 */
#include "ui/overlays/import_row_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/overlays/import_dialog.h"
#include "ui/state/i18n.h"
#include "ui/widgets/form_widgets.h"

namespace zun::ui {
namespace {

constexpr int kRowHeight = 30;
constexpr int kPadding = 10;

}  // namespace

void ImportRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const QString action = index.data(ImportDialog::ActionRole).toString();
  const QString name = index.data(ImportDialog::NameRole).toString();
  const QString detail = index.data(ImportDialog::DetailRole).toString();
  const bool skip = action == QLatin1String("skip");
  // An action that is neither "add" nor "replace" falls through to the info colour here and to the
  // skip tag below.
  const QColor tone = action == QLatin1String("add")       ? palette_.success
                      : action == QLatin1String("replace") ? palette_.warning
                                                           : palette_.info;
  const QString tag = action == QLatin1String("add")       ? zt("新增")
                      : action == QLatin1String("replace") ? zt("替换")
                                                           : zt("跳过");

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  if (option.state & QStyle::State_MouseOver) painter->fillRect(row, palette_.fill);

  // The tag: the action's colour, light behind and full in the text and outline.
  const QFont tagFont = pixelFont(option.font, 12);
  const QFontMetrics tagMetrics(tagFont);
  // Seven pixels of room on either side of the text, but at least 44: text of 24 pixels gives 44,
  // text of 40 gives 54.
  const int tagWidth = std::max(44, tagMetrics.horizontalAdvance(tag) + 14);
  // The half pixel puts the one-pixel outline on pixel centres, so antialiasing does not smear it
  // over two.
  const QRectF tagRect(row.left() + kPadding + 0.5, row.center().y() - 10 + 0.5, tagWidth, 20);
  QColor back = tone;
  back.setAlphaF(palette_.dark ? 0.22 : 0.12);
  QPainterPath pill;
  pill.addRoundedRect(tagRect, 4, 4);
  painter->fillPath(pill, back);
  QColor edge = tone;
  edge.setAlphaF(0.5);
  painter->setPen(QPen(edge, 1));
  painter->drawPath(pill);
  painter->setFont(tagFont);
  painter->setPen(tone);
  painter->drawText(tagRect, Qt::AlignCenter, tag);

  // The name, then what the row adds to it, each cut to what fits.
  const int left = int(tagRect.right()) + kPadding;
  const int width = row.right() - kPadding - left;
  const QFont textFont = pixelFont(option.font, 13);
  const QFontMetrics metrics(textFont);
  painter->setFont(textFont);
  // The detail takes at most half the width. With width 300, a detail measuring 80 gets 84 and
  // leaves the name 206; one measuring 400 is cut to 150 and leaves 140. An empty detail gives the
  // name everything.
  const int detailWidth =
      detail.isEmpty() ? 0 : std::min(metrics.horizontalAdvance(detail) + 4, width / 2);
  const int nameWidth = width - (detailWidth ? detailWidth + kPadding : 0);
  painter->setPen(skip ? palette_.info : palette_.text);
  const QRect nameRect(left, row.top(), nameWidth, row.height());
  painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(name, Qt::ElideRight, nameWidth));
  if (detailWidth) {
    painter->setPen(palette_.info);
    const QRect detailRect(row.right() - kPadding - detailWidth, row.top(), detailWidth,
                           row.height());
    painter->drawText(detailRect, Qt::AlignRight | Qt::AlignVCenter,
                      metrics.elidedText(detail, Qt::ElideMiddle, detailWidth));
  }
  // The view paints its other rows with the same painter, so the font, pen and render hint must
  // not leak out.
  painter->restore();
}

QSize ImportRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

}  // namespace zun::ui
