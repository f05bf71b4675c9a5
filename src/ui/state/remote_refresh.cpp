// The window's side of remote entries: refreshing them in the background and when asked, and
// taking in what a refresh stored.
#include <algorithm>
#include <chrono>
#include <utility>

#include "core/remote_entries.h"
#include "ui/state/app_state.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

constexpr int kRefreshCheckMs = 60'000;

// The members a refresh keeps up to date; the window never sends back an older copy of them.
constexpr const char* kBookkeeping[] = {"lastRefresh", "lastError", "etag", "lastModified"};

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

bool isRemoteItem(const EntryItem& item) {
  return item.extra && item.extra->is_object() && item.extra->contains("url");
}

bool remoteTextFromEarlierAddress(const EntryItem& item) {
  // A new address starts without the bookkeeping of the old one; its text stays until the new
  // address answers.
  return isRemoteItem(item) && !item.content.isEmpty() && extraText(item, "lastRefresh").isEmpty();
}

QString extraText(const EntryItem& item, const char* key) {
  if (!item.extra || !item.extra->is_object()) return {};
  const auto it = item.extra->find(key);
  return it != item.extra->end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

void AppState::startRemoteRefresh() {
  if (!remoteTimer_.isActive()) {
    remoteTimer_.setInterval(kRefreshCheckMs);
    connect(&remoteTimer_, &QTimer::timeout, this, &AppState::refreshDue, Qt::UniqueConnection);
    remoteTimer_.start();
  }
  refreshDue();
}

void AppState::refreshDue() {
  // One background refresh at a time: a slow server may take up to its timeout per entry.
  if (backgroundRefreshing_) return;
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  for (const EntryItem& item : treeData_) {
    if (isRemoteItem(item) && is_remote_entry_due(*item.extra, now)) {
      backgroundFetches_.insert(item.id);
    }
  }
  if (backgroundFetches_.isEmpty()) return;
  backgroundRefreshing_ = true;
  updateFetching();
  client_.call("refresh_remote", OrderedJson::object(), this, [this](const Outcome& outcome) {
    backgroundRefreshing_ = false;
    backgroundFetches_.clear();
    updateFetching();
    // A failure of the whole command (an unreadable store) is told by the store's own checks;
    // a background refresh adds no message of its own.
    takeInRefresh(outcome, false);
    runAfterRefreshedList();
    emit remoteStateChanged();
  });
}

void AppState::onRefreshRemote(const QString& id, Done done) {
  if (refreshesAsked_.contains(id)) {
    // The entry may have been given a new address since that fetch began: fetch it once more
    // when it ends.
    refreshAgain_.insert(id);
    return;
  }
  refreshesAsked_.insert(id);
  updateFetching();
  emit remoteStateChanged();
  client_.call("refresh_remote", OrderedJson{{"id", id.toStdString()}, {"force", true}}, this,
               [this, id, done](const Outcome& outcome) {
                 refreshesAsked_.remove(id);
                 updateFetching();
                 if (refreshAgain_.remove(id)) {
                   // What this fetch found is not asked for any more; the next one answers.
                   takeInRefresh(outcome, false);
                   onRefreshRemote(id, done);
                   return;
                 }
                 if (!outcome) emit errorToast(qs(outcome.error()));
                 const bool refused = takeInRefresh(outcome, true);
                 // A text that still waits for the hosts file goes there now, as with any save
                 // (a refusal asks for the password), unless this refresh's own write was just
                 // refused.
                 if (!refused && !hostsWaiting_.isEmpty()) {
                   if (const EntryItem* item = itemWithId(id)) switchRemoteEntry(*item);
                 }
                 runAfterRefreshedList();
                 emit remoteStateChanged();
                 const bool ok = outcome && outcome->is_array() && !outcome->empty() &&
                                 (*outcome)[0].value("outcome", std::string()) != "failed";
                 if (!done) return;
                 if (refreshedListPending()) {
                   afterRefreshedList_.append([done, ok] { done(ok); });
                 } else {
                   done(ok);
                 }
               });
}

bool AppState::takeInRefresh(const Outcome& outcome, bool asked) {
  if (!outcome || !outcome->is_array() || outcome->empty()) return false;
  bool waits = false;
  bool permission = false;
  for (const auto& answer : *outcome) {
    const QString id = qs(answer.value("id", std::string()));
    const std::string result = answer.value("outcome", std::string());
    if (answer.contains("hostsError")) {
      // Stored, but not in the hosts file yet: it goes there with the next write of the file.
      const QString error = qs(answer.value("hostsError", std::string()));
      hostsWaiting_.insert(id);
      waits = true;
      if (error.contains(QLatin1String("Permission denied"), Qt::CaseSensitive)) {
        permission = true;
      } else if (asked) {
        reportWriteFailure(error);
      }
    } else if (result == "updated") {
      // The new text of an entry that is on was written with every other entry that is on.
      const EntryItem* item = itemWithId(id);
      if (item && item->status == QLatin1String("on")) hostsWaiting_.clear();
    }
    if (!asked) continue;
    if (result == "failed") {
      emit errorToast(qs(answer.value("error", std::string())));
    } else if (!answer.contains("hostsError")) {
      emit successToast(result == "updated" ? zt("刷新成功") : zt("刷新成功，内容没有变化"));
    }
  }
  if (waits) hostsWaitingSince_ = writesIssued_;
  // The user asked: the write goes on with the password, as for any save.
  if (asked && permission) emit permissionDialogRequested();
  // What the refresh stored (a new text, its bookkeeping) is taken in before the window saves a
  // remote entry again.
  refreshCheckNeeded_ = storeChecksStarted_ + 1;
  onStoreChanged();
  return waits;
}

void AppState::remoteSaveAnswered(quint64 issued, bool ok) {
  // Every write of the hosts file composes it from all entries that are on, the waiting texts
  // with them, once it was issued after they were stored.
  if (!ok || hostsWaiting_.isEmpty() || issued <= hostsWaitingSince_) return;
  hostsWaiting_.clear();
  emit remoteStateChanged();
}

void AppState::switchRemoteEntry(const EntryItem& item) {
  // As for any save, the others of the entry's group go off in the same save.
  const QStringList peers = switchOffGroupPeers(item);
  writeIssued();
  client_.call("switch_entry",
               OrderedJson{{"id", item.id.toStdString()}, {"status", item._status ? "on" : "off"}},
               this, [this, issued = writesIssued_](const Outcome& outcome) {
                 writeAnswered();
                 remoteSaveAnswered(issued, bool(outcome));
                 if (outcome) {
                   emit hostsWritten();
                   return;
                 }
                 reportWriteFailure(qs(outcome.error()));
               });
  if (!peers.isEmpty()) emit entriesSwitched(peers, false);
}

void AppState::updateFetching() {
  fetching_ = backgroundFetches_ + refreshesAsked_;
}

void AppState::runAfterRefreshedList() {
  if (refreshedListPending() || afterRefreshedList_.isEmpty()) return;
  // A save of an entry still being fetched waits again.
  const auto waiting = std::exchange(afterRefreshedList_, {});
  for (const auto& run : waiting) run();
}

EntryItem AppState::withStoredBookkeeping(const EntryItem& item) const {
  const auto live = std::find_if(treeData_.begin(), treeData_.end(),
                                 [&](const EntryItem& other) { return other.id == item.id; });
  // A new address starts afresh: the last fetch's validators belong to the old one.
  if (live == treeData_.end() || !isRemoteItem(*live) ||
      extraText(*live, "url") != extraText(item, "url")) {
    return item;
  }
  EntryItem fresh = item;
  fresh.content = live->content;
  Json extra = item.extra ? *item.extra : Json::object();
  for (const char* key : kBookkeeping) {
    if (const auto it = live->extra->find(key); it != live->extra->end()) {
      extra[key] = *it;
    } else {
      extra.erase(key);
    }
  }
  fresh.extra = std::make_shared<const Json>(std::move(extra));
  return fresh;
}

}  // namespace zun::ui
