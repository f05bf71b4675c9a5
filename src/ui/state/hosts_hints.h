#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "core/hosts_check.h"

namespace zun::ui {

class AppState;

// One hint about a line of an entry: the check's finding with what the window needs to word it.
struct Hint {
  int line = 0;  // 1-based
  FindingKind kind = FindingKind::Address;
  QString field;                             // the address or name it is about
  QString winnerId;                          // a conflict: the entry whose line takes effect
  QString winnerName;                        // its name
  QString winnerAddress;                     // the address that takes effect
  bool bothReturned = false;                 // a conflict under "multi on": lookups return both
  NameReading reading = NameReading::Space;  // a name the resolver reads otherwise: why
  QString ascii;                             // an international name: its ASCII form
  bool operator==(const Hint&) const = default;
};

// The hint in the interface language, led by its line number.
QString hintText(const Hint& hint);
// A row's summary: how many hints, and the first one.
QString hintsSummary(const QList<Hint>& hints);
// The warning shown when a write left the hosts file without some of the machine's own names.
QString lostNamesText(const QStringList& names);

// Hints about the entries, kept current off the interface thread: the lines of every entry that
// do nothing, and the names an earlier enabled entry sends elsewhere (the same check as
// check_entries, on the texts as the user left them, typed text included). A run starts a short
// while after the last change; a result that a later change made stale is dropped, and one run
// follows another rather than overlapping. After writes of the hosts file (once they pause) it
// also asks which of the machine's own names the file lacks, and tells once when one goes missing.
class HostsHints : public QObject {
  Q_OBJECT
 public:
  explicit HostsHints(AppState& state, QObject* parent = nullptr);

  // The hints for the entry with this id, in line order; empty when it has none.
  QList<Hint> hintsFor(const QString& id) const { return hints_.value(id); }
  // The number of entries with hints.
  qsizetype flaggedEntries() const { return hints_.size(); }

  // The user typed into the editor: a result computed before is stale.
  void onTyped();
  // Checks again after the quiet time.
  void recheck();
  void setQuietTime(int ms) { quiet_.setInterval(ms); }
  // Whether a run is waiting or under way.
  bool busy() const { return quiet_.isActive() || running_; }

 signals:
  // New hints have arrived (and differ from the previous ones), or their language changed.
  void changed();
  // A write left the hosts file without these names, present before.
  void ownNamesLost(const QStringList& names);
  // The hosts file was looked at for the machine's own names; `missing` are those it lacks.
  void ownNamesChecked(const QStringList& missing);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void run();
  void finish(quint64 edits, QHash<QString, QList<Hint>> hints);
  void checkOwnNames();

  AppState& state_;
  QTimer quiet_;
  bool running_ = false;
  bool again_ = false;  // a change came while a run was under way
  quint64 edits_ = 0;
  QHash<QString, QList<Hint>> hints_;
  // The own names: the answers taken in order, the last one known.
  bool namesWanted_ = false;  // a write answered since the file was last looked at
  int namesAsked_ = 0;
  int namesTaken_ = 0;
  bool namesKnown_ = false;
  QStringList missingNames_;
};

}  // namespace zun::ui
