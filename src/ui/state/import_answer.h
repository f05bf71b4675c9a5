#pragma once

#include <QList>
#include <QString>

namespace zun::ui {

// What an import does (or, previewed, would do) with one element of the file.
struct ImportRow {
  QString action;    // "add", "replace" or "skip"
  QString name;      // the name the entry ends with (for a skipped one, the name it carried)
  QString id;        // the id it ends with; empty for a skipped one
  QString status;    // the switch it ends with, "on" or "off"
  QString replaces;  // the name of the stored entry it replaces
  QString reason;    // why it is skipped
};

// The answer of an import or of its preview.
struct ImportAnswer {
  bool ok = false;
  QString error;  // why the file was refused, when not ok
  QList<ImportRow> rows;
  int added = 0;
  int replaced = 0;
  int skipped = 0;
  // The entries were stored but the system hosts file could not be written.
  QString hostsError;

  // The first entry the import added or replaced, in the file's order; empty when none.
  QString firstImportedId() const {
    for (const ImportRow& row : rows) {
      if (row.action != QLatin1String("skip") && !row.id.isEmpty()) return row.id;
    }
    return {};
  }
};

}  // namespace zun::ui
