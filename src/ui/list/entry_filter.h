#pragma once

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>

#include "ui/look/theme.h"

namespace zun::ui {

class AppState;

// Counts the non-overlapping occurrences of `needle` in `text`, both folded by foldCase.
qsizetype countFolded(const std::string& text, const std::string& needle);
// The text with its case folded, as UTF-8: ASCII letters lowered byte by byte, any other text
// folded by Unicode's rules. Equal texts apart from case fold alike.
std::string foldCase(QStringView text);
std::string foldCase(std::string utf8);

// The filter over the entry list: a field above the rows that narrows them to the entries whose
// name or content holds its text, ignoring case, and counts the matches in each content. The
// counting runs on a thread of its own; a newer text makes older answers void, so the window
// never waits and never shows a stale count.
class EntryFilter : public QWidget {
  Q_OBJECT
 public:
  EntryFilter(AppState& state, QWidget* parent);
  ~EntryFilter() override;

  QLineEdit* field() const { return field_; }
  // Shows the field and gives it the keys; its text stays.
  void open();
  // Clears the text, hides the field and gives the keys back to where they were.
  void close();
  // Whether a text narrows the list now (its answer may still be coming).
  bool isFiltering() const { return !shownNeedle_.isEmpty(); }
  // The text the shown results are for.
  const QString& shownNeedle() const { return shownNeedle_; }
  // Whether the entry's row is shown: every entry while nothing narrows the list.
  bool shows(const QString& id) const;
  // The matches in the entry's content for the shown text, 0 for none.
  int matches(const QString& id) const { return counts_.value(id); }
  // What the row's note says of the matches; empty when nothing is filtered or none are in the
  // content.
  QString note(const QString& id) const;
  // Whether an answer for the newest text is still to come.
  bool isCounting() const { return askedNeedle_ != shownNeedle_ || pending_; }

  void setTheme(const Palette& palette);
  void retranslate();

 public slots:
  // The editor's text changed: the entry typed into is counted again.
  void contentEdited();

 signals:
  // Which rows are shown or what their notes say changed.
  void resultsChanged();
  // Enter in the field: the first entry shown should be selected.
  void accepted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Corpus;
  void ask();
  void takeAnswer(quint64 generation, const QString& needle, QSet<QString> shown,
                  QHash<QString, int> counts);

  AppState& state_;
  QLineEdit* field_;
  QPointer<QWidget> returnFocus_;
  // One thread, so the folded texts are made once and kept between questions.
  QThreadPool pool_;
  std::shared_ptr<Corpus> corpus_;
  std::shared_ptr<std::atomic<quint64>> latest_;
  quint64 generation_ = 0;
  quint64 editVersion_ = 0;
  bool pending_ = false;
  QString askedNeedle_;
  QString shownNeedle_;
  QSet<QString> shown_;
  QHash<QString, int> counts_;
};

}  // namespace zun::ui
