#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "core/json_text.h"

namespace zun::ui {

// The answer of preview_hosts, taken apart for the preview: the text, where each line comes from,
// which lines take no effect and why, and how the text differs from the file now.
struct HostsPreview {
  struct Span {
    int first = 0;  // 1-based
    int count = 0;
    QString id;  // "99999" for the file's own lines, empty for ZUN's block markers
    QString name;
  };
  struct Idle {
    QString reason;  // comment, shadowed, repeat, zone, idn, address, noName
    int winnerLine = 0;
    QString winnerId;
    QString winnerName;
  };

  QString error;  // the command failed; nothing else is set
  QString text;
  bool block = false;
  QList<Span> spans;  // in line order
  QHash<int, Idle> idle;
  int added = 0;
  int removed = 0;
  bool same = false;
  bool truncated = false;
  QString diffError;  // the file could not be read
  QString diffText;   // the differing lines, each as "+ 12\ttext" or "- 3\ttext"

  // The span holding the 1-based line, or null.
  const Span* spanAt(int line) const;
  // The words shown on hover over an idle line; empty for a line that takes effect.
  QString idleNote(int line) const;
};

// Takes the answer apart; for a long text this is work for a worker thread.
HostsPreview hostsPreviewFrom(OrderedJson& answer);

}  // namespace zun::ui
