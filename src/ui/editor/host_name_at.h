#pragma once

#include <QByteArray>
#include <QString>

namespace zun::ui {

// The host name written around byte `index` of a line (UTF-8), or empty where the pointer is not
// on a name: on white space, in a comment, or on an IPv4 address.
QString hostNameAt(const QByteArray& line, int index);
// The first name a line maps (its second field), or empty.
QString firstHostName(const QByteArray& line);

}  // namespace zun::ui
