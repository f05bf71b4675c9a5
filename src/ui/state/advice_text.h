#pragma once

#include <QString>

namespace zun::ui {

// An advice text of explain_name (made in Chinese by the command layer, with names, lines and
// addresses in it) in the interface language. A text the table does not know stays as it came.
QString adviceText(const QString& chinese);

}  // namespace zun::ui
