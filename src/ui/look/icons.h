#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zun::ui {

// An icon from the built-in set (":/icons/NAME.svg") recoloured to `color`, rendered crisply at
// `size` logical px for the given device pixel ratio. Results are cached; a missing icon gives a
// null pixmap.
QPixmap iconPixmap(const QString& name, const QColor& color, int size,
                   qreal devicePixelRatio = 1.0);

// The app icon in its own colours.
QIcon appIcon();

}  // namespace zun::ui
