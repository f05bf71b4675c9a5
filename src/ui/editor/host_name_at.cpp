#include "ui/editor/host_name_at.h"

#include <QList>

namespace zun::ui {
namespace {

bool nameByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_';
}

bool looksLikeName(const QByteArray& token) {
  if (token.isEmpty()) return false;
  for (const char c : token) {
    if (!(c >= '0' && c <= '9') && c != '.') return true;
  }
  return false;  // digits and dots: an IPv4 address
}

}  // namespace

QString hostNameAt(const QByteArray& line, int index) {
  if (index < 0 || index > line.size()) return {};
  // Words of a comment are no names.
  if (const int hash = line.indexOf('#'); hash >= 0 && hash < index) return {};
  int from = index;
  while (from > 0 && nameByte(line[from - 1])) --from;
  int to = index;
  while (to < line.size() && nameByte(line[to])) ++to;
  // A name right before or after a ':' is part of an IPv6 address.
  if ((from > 0 && line[from - 1] == ':') || (to < line.size() && line[to] == ':')) return {};
  const QByteArray token = line.mid(from, to - from);
  return looksLikeName(token) ? QString::fromUtf8(token) : QString();
}

QString firstHostName(const QByteArray& line) {
  QByteArray text = line;
  if (const int hash = text.indexOf('#'); hash >= 0) text.truncate(hash);
  const QList<QByteArray> fields = text.simplified().split(' ');
  return fields.size() >= 2 && looksLikeName(fields[1]) ? QString::fromUtf8(fields[1]) : QString();
}

}  // namespace zun::ui
