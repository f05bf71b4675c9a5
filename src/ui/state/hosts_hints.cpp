/*
 * Checks the texts of all entries on a pool worker and words the findings for the window. Changes
 * restart one timer; when it fires, run() copies what it needs and starts the worker, whose result
 * is queued back to finish() on the application's thread. edits_ tells a result for older text
 * from a current one, while running_ and again_ hold a second run back until the first is done. A
 * separate path asks for the machine's own names and compares each answer with the one taken
 * before. Hints are stored unworded, so a language switch needs no new check.
 */
#include "ui/state/hosts_hints.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <memory>
#include <string>
#include <vector>

#include "ui/state/app_state.h"
#include "ui/state/i18n.h"

namespace zun::ui {

QString hintText(const Hint& hint) {
  // Made a string so that all values go into one arg() call, which fills the places in a single
  // pass. With chained calls a field such as "fe80::1%1" would have its own "%1" taken for a place
  // to fill.
  const QString line = QString::number(hint.line);
  switch (hint.kind) {
    case FindingKind::Address:
      if (hint.field.contains(QLatin1Char('%'))) {
        return zt("第%1行：“%2”带有网络接口名，系统查询时忽略此行").arg(line, hint.field);
      }
      return zt("第%1行：“%2”不是IPv4或IPv6地址，此行不起作用").arg(line, hint.field);
    case FindingKind::MissingName:
      return zt("第%1行：地址%2后面没有主机名，此行不起作用").arg(line, hint.field);
    case FindingKind::Wildcard:
      return zt("第%1行：hosts文件不支持通配符“*”，%2不起作用").arg(line, hint.field);
    case FindingKind::Url:
      return zt("第%1行：%2是网址或路径，不是主机名，不起作用").arg(line, hint.field);
    case FindingKind::Conflict:
      if (hint.bothReturned) {
        return zt("第%1行：%2也由前面的条目“%3”指向%4：/etc/host.conf中设置了multi on，"
                  "查询会同时返回这两个地址，程序多半使用第一个")
            .arg(line, hint.field, hint.winnerName, hint.winnerAddress);
      }
      return zt("第%1行：%2已由前面的条目“%3”指向%4，此行对它不起作用：系统使用hosts文件中"
                "第一个匹配的行，条目按列表顺序写入")
          .arg(line, hint.field, hint.winnerName, hint.winnerAddress);
    // The only kind that looks at `reading`; for the others it just holds its default.
    case FindingKind::Name:
      switch (hint.reading) {
        case NameReading::Space:
          return zt("第%1行：名称“%2”中含有不间断空格或其他非ASCII空白，系统把它当作名称的一部分，"
                    "这个名称查不到")
              .arg(line, hint.field);
        case NameReading::Nul:
          return zt("第%1行：“%2”之前有一个NUL字符，系统读到它就不再读此行").arg(line, hint.field);
        case NameReading::Cr:
          return zt("第%1行：“%"
                    "2”之前有一个单独的回车符，系统把它当作空格，其后的内容也算作此行的名称")
              .arg(line, hint.field);
      }
      return {};
    case FindingKind::Idn:
      return zt("第%1行：“%2”不是ASCII名称，浏览器和多数程序查询的是%3，不会匹配此行")
          .arg(line, hint.field, hint.ascii);
  }
  return {};
}

QString hintsSummary(const QList<Hint>& hints) {
  if (hints.isEmpty()) return {};
  // One hint has a phrase of its own, so that a language with a singular form can word it
  // properly.
  const QString count =
      hints.size() == 1 ? zt("1 处提示") : zt("%1 处提示").arg(QString::number(hints.size()));
  return count + QLatin1Char('\n') + hintText(hints.first());
}

QString lostNamesText(const QStringList& names) {
  const QString joined = names.join(QString::fromUtf8(interfaceLanguage().listSeparator));
  return zt("hosts文件中已没有 %1，sudo和许多本地服务都要用到。打开条目“%2”，"
            "或在“历史版本”中打开 hosts.original 并导入为配置，即可恢复")
      .arg(joined, zt("系统原有配置"));
}

HostsHints::HostsHints(AppState& state, QObject* parent) : QObject(parent), state_(state) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(300);
  connect(&quiet_, &QTimer::timeout, this, &HostsHints::run);
  // namesAsked_ is 0 only until the first question is sent, so later list changes recheck the
  // hints but leave the names alone.
  connect(&state_, &AppState::treeDataChanged, this, [this] {
    recheck();
    // What the hosts file holds when the list is first shown is what later writes are told from.
    if (namesAsked_ == 0) checkOwnNames();
  });
  // Saves come at every keystroke; the hosts file is looked at once they pause.
  connect(&state_, &AppState::hostsWritten, this, [this] {
    namesWanted_ = true;
    recheck();
  });
  // The hints are worded in the interface language: a switch rewords them.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

// A filter on the application object sees the events of other objects too. Without the test of
// `watched`, one language switch would emit changed() for each object that is told of it. The
// event is passed on, not consumed.
bool HostsHints::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange &&
      !hints_.isEmpty()) {
    emit changed();
  }
  return QObject::eventFilter(watched, event);
}

void HostsHints::onTyped() {
  ++edits_;
  recheck();
}

// Starting a running timer begins its time anew: with 300 ms, changes at 0, 200 and 400 ms lead to
// one run at 700 ms.
void HostsHints::recheck() {
  quiet_.start();
}

void HostsHints::run() {
  // Done before the test of running_, so a long check of the entries does not delay the look at
  // the names.
  if (namesWanted_) {
    namesWanted_ = false;
    checkOwnNames();
  }
  if (running_) {
    again_ = true;
    return;
  }
  running_ = true;
  again_ = false;
  // The texts are read and checked on a worker; a long entry never goes through this thread.
  auto guard = std::make_shared<QPointer<HostsHints>>(this);
  // The worker gets copies and touches no member of this object, which may be destroyed meanwhile.
  // The QPointer inside `guard` is read only in the queued call at the end.
  QThreadPool::globalInstance()->start([guard, edits = edits_, entries = state_.entriesForReading(),
                                        hostConf = state_.hostConfPath()] {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(entries.size()));
    std::vector<CheckedEntry> checked;
    checked.reserve(texts.capacity());
    for (const auto& entry : entries) texts.push_back(entry.content());
    for (qsizetype i = 0; i < entries.size(); ++i) {
      // Entries that are off go in as well, with their switch state, so that positions agree: a
      // finding with entry 2 belongs to entries[2].
      checked.push_back({{}, texts[static_cast<std::size_t>(i)], entries[i].on});
    }
    QHash<QString, QList<Hint>> hints;
    // Read as lookups read the file: with "multi on" a name listed twice returns both.
    const ResolverRules rules = read_resolver_rules(hostConf);
    for (const HostsFinding& finding : check_hosts_entries(checked, rules)) {
      const auto& entry = entries[static_cast<qsizetype>(finding.entry)];
      Hint hint;
      hint.line = static_cast<int>(finding.line);
      hint.kind = finding.kind;
      hint.field = QString::fromStdString(finding.field);
      hint.reading = finding.reading;
      hint.ascii = QString::fromStdString(finding.ascii);
      if (finding.kind == FindingKind::Conflict) {
        const auto& winner = entries[static_cast<qsizetype>(finding.winner)];
        hint.winnerId = winner.id;
        hint.winnerName = winner.name;
        hint.winnerAddress = QString::fromStdString(finding.winner_address);
        hint.bothReturned = finding.both_returned;
      }
      // Creates the list at an entry's first finding, so entries without findings have no key and
      // flaggedEntries() can simply count keys.
      hints[entry.id].append(std::move(hint));
    }
    // Posted to the application object, since this one may be gone by the time the worker ends.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, edits, hints = std::move(hints)]() mutable {
          if (HostsHints* self = guard->data()) self->finish(edits, std::move(hints));
        },
        Qt::QueuedConnection);
  });
}

void HostsHints::finish(quint64 edits, QHash<QString, QList<Hint>> hints) {
  running_ = false;
  // Lines typed since the texts were read would put the marks in the wrong places.
  if (edits == edits_ && hints != hints_) {
    hints_ = std::move(hints);
    emit changed();
  }
  // If the run began with edits 4 and a key press made it 5, the result was dropped above and the
  // texts need another run. A timer already counting is left alone, so its run is not put off.
  if (again_ || edits != edits_) {
    again_ = false;
    if (!quiet_.isActive()) quiet_.start();
  }
}

void HostsHints::checkOwnNames() {
  // Numbers the question. If 2 is answered before 1, namesTaken_ is 2 and the late answer 1 is
  // ignored.
  const int asked = ++namesAsked_;
  QPointer<HostsHints> self(this);
  state_.onCheckOwnNames([self, asked](std::optional<QStringList> missing) {
    // Answers may come out of order; one older than the last taken is old news.
    if (!self || !missing || asked < self->namesTaken_) return;
    self->namesTaken_ = asked;
    QStringList lost;
    // The first answer only sets what later ones are compared with: names missing from the start
    // are not reported as lost.
    if (self->namesKnown_) {
      for (const QString& name : *missing) {
        // With "a" known as missing and "a", "b" missing now, only "b" is lost. The next equal
        // answer reports nothing, as missingNames_ then holds both.
        if (!self->missingNames_.contains(name)) lost.append(name);
      }
    }
    self->namesKnown_ = true;
    self->missingNames_ = *missing;
    if (!lost.isEmpty()) emit self->ownNamesLost(lost);
    emit self->ownNamesChecked(*missing);
  });
}

}  // namespace zun::ui
