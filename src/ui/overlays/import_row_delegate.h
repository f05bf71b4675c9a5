#pragma once

#include <QStyledItemDelegate>

#include "ui/look/palette.h"

namespace zun::ui {

// Draws a row of the import preview: a tag for what happens to the entry (its colour telling add,
// replace and skip apart), the entry's name, and in grey what it replaces or why it is skipped.
// The row's roles are those of ImportDialog.
class ImportRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void setPalette(const Palette& palette) { palette_ = palette; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  Palette palette_;
};

}  // namespace zun::ui
