#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/json_text.h"

namespace zun::ui {

// One entry as the interface holds it: the stored fields plus the live state of its switch.
struct EntryItem {
  QString id;
  QString name;
  QString content;
  QString status;        // "on" or "off", as loaded
  bool _status = false;  // the switch as the user left it
  // The stored members beyond those four (a group, a remote entry's address and bookkeeping, and
  // whatever a later release adds), sent back unchanged with every save; null when there are none.
  std::shared_ptr<const Json> extra{};

  bool isEmpty() const { return id.isEmpty(); }
};

// The entry's group (the stored member "group"), or empty for none. Switching an entry of a group
// on switches the others of that group off.
QString entryGroup(const EntryItem& item);
// The groups the entries use, each once, in the order of the list.
QStringList entryGroups(const QList<EntryItem>& items);

// One kept version of the system hosts file or of the store.
struct BackupInfo {
  QString name;  // path inside the backup folder
  QString time;  // UTC, RFC 3339
  qint64 size = 0;
};

// What the entry dialog opens with.
struct HostDialogOptions {
  QString type;  // "add" or "edit"
  QString title;
  QStringList _names;
  EntryItem row;
};

// Whether the entry is a remote one (it has a "url" member).
bool isRemoteItem(const EntryItem& item);
// A member of the entry beyond the four, as text; empty when absent or not text.
QString extraText(const EntryItem& item, const char* key);
// Whether a remote entry shows the text of the address it had before: it was given a new one,
// which has not answered yet.
bool remoteTextFromEarlierAddress(const EntryItem& item);

}  // namespace zun::ui
