#include "ui/state/app_state.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <memory>

#include "core/entry_changes.h"
#include "core/hosts_text.h"
#include "core/json_text.h"
#include "core/managed_block.h"
#include "ui/state/hosts_hints.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}
std::string ss(const QString& text) {
  return text.toStdString();
}

QString stringField(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

// Entries the user typed into keep their text when a stored list is taken in, so their texts
// are not compared.
bool sameEntries(const QList<EntryItem>& stored, const QList<EntryItem>& shown,
                 const QSet<QString>& typedInto) {
  if (stored.size() != shown.size()) return false;
  for (qsizetype i = 0; i < stored.size(); ++i) {
    const EntryItem& a = stored[i];
    const EntryItem& b = shown[i];
    if (a.id != b.id || a.name != b.name || a.status != (b._status ? "on" : "off")) return false;
    if (bool(a.extra) != bool(b.extra) || (a.extra && *a.extra != *b.extra)) return false;
    if (!typedInto.contains(a.id) && a.content != b.content) return false;
  }
  return true;
}

bool writesBlock(const std::string& scope) {
  return write_scope_named(scope) == WriteScope::Block;
}

// Every text member left empty takes the default's.
Config withDefaults(Config config, const Config& defaults) {
  for (const SettingMember& member : kConfigMembers) {
    if (member.kind != SettingKind::Text) continue;
    if (std::get<std::string>(member.get(config)).empty()) member.set(config, member.get(defaults));
  }
  return config;
}

}  // namespace

std::optional<QList<EntryItem>> parseEntryList(const std::string& text) {
  Result<Json> list = parse_json(text);
  if (!list || !list->is_array()) return std::nullopt;
  QList<EntryItem> items;
  items.reserve(static_cast<qsizetype>(list->size()));
  for (const Json& element : *list) {
    if (!element.is_object()) {
      items.append(EntryItem{});
      continue;
    }
    EntryItem item{stringField(element, "id"), stringField(element, "name"),
                   stringField(element, "content"), stringField(element, "status"), false};
    item._status = item.status == QLatin1String("on");
    Json extra = Json::object();
    for (const auto& [key, value] : element.items()) {
      if (key != "id" && key != "name" && key != "content" && key != "status") extra[key] = value;
    }
    if (!extra.empty()) item.extra = std::make_shared<const Json>(std::move(extra));
    items.append(std::move(item));
  }
  return items;
}

QString entryGroup(const EntryItem& item) {
  return item.extra && item.extra->is_object() ? stringField(*item.extra, "group") : QString();
}

QStringList entryGroups(const QList<EntryItem>& items) {
  QStringList groups;
  for (const EntryItem& item : items) {
    const QString group = entryGroup(item);
    if (!group.isEmpty() && !groups.contains(group)) groups.append(group);
  }
  return groups;
}

AppState::AppState(BridgeClient& client, QObject* parent)
    : QObject(parent), client_(client), hints_(new HostsHints(*this, this)) {
  // Writes of data.json come in bursts (a rename per save); look once they have settled.
  storeSettle_.setSingleShot(true);
  storeSettle_.setInterval(250);
  connect(&storeSettle_, &QTimer::timeout, this, &AppState::onStoreChanged);
}

void AppState::setCodeTheme(const QString& codeTheme) {
  if (codeTheme_ == codeTheme) return;
  codeTheme_ = codeTheme;
  emit codeThemeChanged();
}

const EntryItem* AppState::listedItem(const QString& id) const {
  const auto it = std::find_if(treeData_.begin(), treeData_.end(),
                               [&](const EntryItem& item) { return item.id == id; });
  return it == treeData_.end() ? nullptr : &*it;
}

QList<AppState::EntryForReading> AppState::entriesForReading() const {
  QList<EntryForReading> entries;
  entries.reserve(treeData_.size());
  for (const EntryItem& item : treeData_) {
    entries.append({item.id, item.name, item._status, contentForSave(item)});
  }
  return entries;
}

EntryItem AppState::getActiveMenuItem() const {
  catchUp();
  const auto it = std::find_if(treeData_.begin(), treeData_.end(),
                               [&](const EntryItem& item) { return item.id == menuId_; });
  return it == treeData_.end() ? EntryItem{} : *it;
}

QString AppState::getActiveMenuId() const {
  const bool listed = std::any_of(treeData_.begin(), treeData_.end(),
                                  [&](const EntryItem& item) { return item.id == menuId_; });
  return listed && !menuId_.isEmpty() ? menuId_ : ROOT_ID;
}

EntryItem* AppState::findItem(const QString& id) {
  catchUp();
  return itemWithId(id);
}

EntryItem* AppState::itemWithId(const QString& id) {
  return const_cast<EntryItem*>(listedItem(id));
}

void AppState::catchUp() const {
  if (!editorAhead_) return;
  editorAhead_ = false;
  if (!editorText_.text) return;
  editorContent_ = editorText_.text();
  for (EntryItem& item : treeData_) {
    if (item.id == typedId_) {
      item.content = editorContent_;
      break;
    }
  }
}

std::function<std::string()> AppState::contentForSave(const EntryItem& item) const {
  if (editorAhead_ && item.id == typedId_ && editorText_.utf8Reader) {
    return editorText_.utf8Reader();
  }
  return [content = item.content] { return ss(content); };
}

void AppState::setEditorContent(const QString& text) {
  // What was typed is kept in its entry before the editor shows something else.
  catchUp();
  editorContent_ = text;
  emit editorContentReplaced();
}

void AppState::onInitData(Done done) {
  client_.call("init_data", OrderedJson::object(), this, [this, done](const Outcome& outcome) {
    if (!outcome) {
      if (done) done(false);
      return;
    }
    watchStore();
    watchHostsAndConfig();
    onGetTreeData(done);
  });
}

void AppState::watchStore() {
  if (!storeWatcher_) {
    const QString folder = QString::fromStdString(client_.context().data_dir + "/data");
    storeWatcher_ = new QFileSystemWatcher(this);
    // The folder shows a store replaced by renaming (every save does that); the file shows one
    // rewritten in place, as some editors and sync tools do.
    connect(storeWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
      followStoreFile();
      storeSettle_.start();
    });
    connect(storeWatcher_, &QFileSystemWatcher::fileChanged, this, [this] {
      // A read changes the file's access time, which says nothing about its content.
      const StoreFileVersion now = storeFileVersion();
      if (now == storeFileSeen_) return;
      storeFileSeen_ = now;
      storeSettle_.start();
    });
    if (!storeWatcher_->addPath(folder)) return;
  }
  followStoreFile();
}

QString AppState::storeFile() const {
  return QString::fromStdString(client_.context().data_dir + "/data/data.json");
}

AppState::StoreFileVersion AppState::storeFileVersion() const {
  struct stat st {};
  if (::stat(QFile::encodeName(storeFile()).constData(), &st) != 0) return {};
  return {static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
          static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void AppState::followStoreFile() {
  // A watch stays with the file it was set on; after a rename the path holds another file.
  const QString file = storeFile();
  if (storeWatcher_->files().contains(file)) storeWatcher_->removePath(file);
  storeFileSeen_ = storeFileVersion();
  if (QFileInfo::exists(file)) storeWatcher_->addPath(file);
}

void AppState::writeIssued() {
  ++writesInFlight_;
  ++writesIssued_;
}

void AppState::writeAnswered() {
  if (--writesInFlight_ == 0 && recheckStore_) {
    recheckStore_ = false;
    storeSettle_.start();
  }
}

void AppState::onStoreChanged() {
  // The window's own saves change the file too; once they have all answered, a list equal to
  // what is shown means nothing else changed it.
  if (writesInFlight_ > 0 || checkingStore_) {
    recheckStore_ = true;
    return;
  }
  checkingStore_ = true;
  const quint64 check = ++storeChecksStarted_;
  // The texts typed into as they were saved, read later off this thread: every save has
  // answered, so the store holds them unless someone else changed it.
  std::vector<std::pair<QString, std::function<std::string()>>> typed;
  // A text that waits for the store to be writable never reached it, so is not compared.
  for (const EntryItem& item : treeData_) {
    if (editedIds_.contains(item.id) && !waitingForStore_.contains(item.id))
      typed.emplace_back(item.id, contentForSave(item));
  }
  client_.call(
      "get_data_json", OrderedJson::object(), this,
      [this, typed = std::move(typed), before = writesIssued_, check](Outcome& outcome) mutable {
        if (!outcome || !outcome->is_string()) {
          checkingStore_ = false;
          storeChecksDone_ = check;
          checkStoreReadable();
          emit storeChecked(false);
          runAfterRefreshedList();
          return;
        }
        // A save issued since may have reached the list read, or not, so the texts typed into
        // are not compared; that save itself keeps another program's text of its entry.
        if (writesIssued_ != before) typed.clear();
        // Reading and comparing a long list is work for a worker, not for the window; the list's
        // text moves there without a copy. The shown texts of entries typed into are not compared,
        // so the shown list is taken as it stands, without catching up with the editor.
        auto guard = std::make_shared<QPointer<AppState>>(this);
        QThreadPool::globalInstance()->start([guard, check, shown = treeData_,
                                              typedInto = editedIds_, typed = std::move(typed),
                                              text = std::move(outcome->get_ref<std::string&>())] {
          auto stored = parseEntryList(text);
          QList<EntryItem> overwritten;
          if (stored) {
            for (const auto& [id, saved] : typed) {
              const auto it = std::find_if(stored->begin(), stored->end(),
                                           [&](const EntryItem& item) { return item.id == id; });
              if (it == stored->end()) continue;
              const std::string now = ss(it->content);
              const std::string mine = saved();
              // A save with duplicate removal on stores the typed text cleaned.
              if (now != mine && now != remove_duplicate_lines_in_text(mine))
                overwritten.append(*it);
            }
          }
          const bool changed =
              stored && (!overwritten.isEmpty() || !sameEntries(*stored, shown, typedInto));
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [guard, check, changed, stored = std::move(stored),
               overwritten = std::move(overwritten)]() mutable {
                AppState* self = guard->data();
                if (!self) return;
                self->checkingStore_ = false;
                self->storeChecksDone_ = check;
                if (!stored) {
                  self->checkStoreReadable();
                } else {
                  // Readable again: a later problem is told anew, and what waited is saved.
                  self->storeProblem_.clear();
                  self->saveWaitingEntries();
                }
                if (changed) self->takeInStoredList(std::move(*stored), overwritten);
                emit self->storeChecked(changed);
                self->runAfterRefreshedList();
                if (self->recheckStore_ && self->writesInFlight_ == 0) {
                  self->recheckStore_ = false;
                  self->storeSettle_.start();
                }
              },
              Qt::QueuedConnection);
        });
      });
}

void AppState::takeInStoredList(QList<EntryItem> stored, const QList<EntryItem>& overwritten) {
  catchUp();
  // What the user typed into an entry stays; its save is on its way or done.
  for (EntryItem& item : stored) {
    if (!editedIds_.contains(item.id)) continue;
    if (const EntryItem* local = findItem(item.id)) item.content = local->content;
  }
  // Someone else changed an entry the user typed into: the user's text stays and is saved again,
  // and the other text goes on as an entry of its own, switched off, so nothing is lost.
  QList<EntryItem> copies;
  for (const EntryItem& other : overwritten) {
    std::vector<std::string> names;
    for (const EntryItem& item : stored) names.push_back(ss(item.name));
    EntryItem copy{qs(new_entry_id()),
                   qs(kept_copy_name(names, ss(other.name))),
                   other.content,
                   QStringLiteral("off"),
                   false,
                   other.extra};
    stored.append(copy);
    copies.append(copy);
  }
  const QString shownText = editorContent_;
  treeData_ = std::move(stored);
  emit treeDataChanged();
  for (qsizetype i = 0; i < copies.size(); ++i) {
    onChangeMenuStatus(copies[i]);
    if (const EntryItem* mine = itemWithId(overwritten[i].id)) onChangeMenuStatus(*mine);
    emit errorToast(zt("“%1”已在别处被修改：保留了你的文字，别处的文字另存为“%2”")
                        .arg(overwritten[i].name, copies[i].name));
  }
  const EntryItem* selected = findItem(menuId_);
  if (menuId_ == ROOT_ID) return;
  if (!selected) {
    onChangeMenuId(treeData_.isEmpty() ? QString() : treeData_.first().id);
  } else if (selected->content != shownText) {
    setEditorContent(selected->content);
  }
}

void AppState::onGetConfig(Done done) {
  client_.call("get_config", OrderedJson::object(), this, [this, done](const Outcome& outcome) {
    auto config = outcome ? decode_config_value(*outcome) : Result<Config>(fail(outcome.error()));
    if (!config) {
      if (done) done(false);
      return;
    }
    sysConfig_ = std::move(*config);
    sysConfigLoaded_ = true;
    savedWriteScope_ = sysConfig_.advanced.writeScope;
    theme_ = qs(sysConfig_.theme.theme);
    language_ = qs(sysConfig_.theme.language);
    // Theme application listens here and sets the effective codeTheme through setCodeTheme(),
    // which tells the editor. Writing the stored mode into it first would make the effective
    // one look unchanged whenever they agree ("dark" and dark), and the editor would never hear.
    emit sysConfigChanged();
    if (done) done(true);
  });
}

void AppState::onUpdateConfig(const Config& config, Done done) {
  // Settings that never loaded leave empty what the user could not see or pick: it is saved
  // with its default, as a reset would store it, never as an empty value.
  const Config record =
      sysConfigLoaded_ ? config : withDefaults(config, default_config(client_.context()));
  const bool toBlock =
      sysConfigLoaded_ && !writesBlock(savedWriteScope_) && writesBlock(record.advanced.writeScope);
  client_.call("update_config", OrderedJson{{"config", config_to_json(record)}}, this,
               [this, done, toBlock](const Outcome& outcome) {
                 if (!outcome) {
                   if (done) done(false);
                   return;
                 }
                 onGetConfig([this, done, toBlock](bool loaded) {
                   if (done) done(loaded);
                   // Asked once the settings are in place (and their drawer has closed).
                   if (toBlock) offerSwitchOffOutsideCopies();
                 });
               });
}

void AppState::onResetConfig() {
  client_.call("reset_config", OrderedJson::object(), this, [this](const Outcome& outcome) {
    if (outcome) onGetConfig();
  });
}

void AppState::onGetTreeData(Done done) {
  const int load = ++listLoadsIssued_;
  client_.call("get_data_json", OrderedJson::object(), this, [this, done, load](Outcome& outcome) {
    if (!outcome || !outcome->is_string()) {
      checkStoreReadable();
      if (done) done(false);
      return;
    }
    // A long list is read on a worker: on this thread it would stop the window for as long.
    auto guard = std::make_shared<QPointer<AppState>>(this);
    QThreadPool::globalInstance()->start(
        [guard, done, load, text = std::move(outcome->get_ref<std::string&>())] {
          auto items = parseEntryList(text);
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [guard, done, load, items = std::move(items)]() mutable {
                if (AppState* self = guard->data())
                  self->takeInLoadedList(load, std::move(items), done);
              },
              Qt::QueuedConnection);
        });
  });
}

void AppState::takeInLoadedList(int load, std::optional<QList<EntryItem>> items, Done done) {
  if (!items) {
    checkStoreReadable();
    if (done) done(false);
    return;
  }
  // Lists are read side by side; one read later than another already shown is old news.
  if (load < listLoadsApplied_) {
    if (done) done(true);
    return;
  }
  listLoadsApplied_ = load;
  // The stored list holds every save made so far; the editor's text is replaced below.
  editorAhead_ = false;
  editedIds_.clear();
  treeData_ = std::move(*items);
  emit treeDataChanged();
  if (treeData_.isEmpty()) {
    checkStoreReadable();
  } else {
    storeProblem_.clear();
  }
  onChangeMenuId(treeData_.isEmpty() ? QString() : treeData_.first().id);
  if (done) done(true);
}

void AppState::checkStoreReadable() {
  // An empty or failed list may be a store that could not be read; the user hears of it once.
  client_.call("check_data_json", OrderedJson::object(), this, [this](const Outcome& outcome) {
    if (!outcome || !outcome->is_object()) {
      if (outcome) storeProblem_.clear();
      return;
    }
    const QString path = qs(outcome->value("path", std::string()));
    const QString error = qs(outcome->value("error", std::string()));
    const QString backup = qs(outcome->value("backup", std::string()));
    const QString problem = path + QLatin1Char('\n') + error;
    emit storeUnreadable(path);
    if (problem == storeProblem_) return;
    storeProblem_ = problem;
    emit errorToast(
        backup.isEmpty()
            ? zt("无法读取数据文件 %1（%2），列表显示为空。该文件保持原样，未被改动。")
                  .arg(path, error)
            : zt("无法读取数据文件 "
                 "%1（%2），列表显示为空。该文件保持原样；下次保存前会先把它复制到 %3。")
                  .arg(path, error, backup));
  });
}

void AppState::onGetHostsContent(Done done) {
  client_.call("read_file", OrderedJson::object(), this, [this, done](const Outcome& outcome) {
    if (!outcome || !outcome->is_string()) {
      if (done) done(false);
      return;
    }
    // A slow read may answer after the user moved on; only the system hosts item shows it.
    if (menuId_ == ROOT_ID && shownBackup_.isEmpty()) {
      setEditorContent(qs(outcome->get_ref<const std::string&>()));
    }
    if (done) done(true);
  });
}

void AppState::onOpenHostDialog(const QString& kind, const EntryItem& row) {
  HostDialogOptions options;
  options.type = kind;
  options.title =
      kind == QLatin1String("add") ? QStringLiteral("新增配置") : QStringLiteral("编辑配置");
  for (const EntryItem& item : treeData_) options._names.append(item.name);
  options.row = row;
  emit hostDialogRequested(options);
}

void AppState::onChangeMenuId(const QString& id) {
  menuId_ = id;
  if (!shownBackup_.isEmpty()) {
    shownBackup_.clear();
    emit shownBackupChanged();
  }
  emit menuIdChanged();
  if (id == ROOT_ID) {
    onGetHostsContent();
    return;
  }
  const EntryItem* item = findItem(id);
  setEditorContent(item ? item->content : QString());
}

void AppState::onSaveHostsDialogConfirm(const QString& id, Done done) {
  onInitData([this, id, done](bool ok) {
    if (ok) onChangeMenuId(id);
    if (done) done(ok);
  });
}

QStringList AppState::switchOffGroupPeers(const EntryItem& saved) {
  QStringList peers;
  const QString group = entryGroup(saved);
  if (!saved._status || group.isEmpty()) return peers;
  for (EntryItem& item : treeData_) {
    if (item.id == saved.id || !item._status || entryGroup(item) != group) continue;
    item._status = false;
    peers.append(item.id);
  }
  return peers;
}

void AppState::onChangeMenuStatus(const EntryItem& given,
                                  std::function<void(const Outcome&)> answered) {
  // A remote entry is saved at once, also while a fetch of it runs: the store keeps the text and
  // bookkeeping a refresh stored for the same address, never the older ones the window holds.
  const bool remote = isRemoteItem(given);
  const EntryItem item = remote ? withStoredBookkeeping(given) : given;
  // The save switches the others of the entry's group off; the window shows it at once and, as
  // for the switch itself, keeps showing it if the save fails.
  const QStringList peers = switchOffGroupPeers(item);
  // The arguments are made off this thread: the content may be megabytes.
  auto arguments = [id = ss(item.id), name = ss(item.name), content = contentForSave(item),
                    status = item._status ? "on" : "off", extra = item.extra, remote] {
    OrderedJson entry;
    if (extra) {
      for (const auto& [key, value] : extra->items()) entry[key] = OrderedJson(value);
    }
    entry["id"] = id;
    entry["name"] = name;
    entry["content"] = content();
    entry["status"] = status;
    OrderedJson args{{"data", std::move(entry)}};
    if (remote) args["keepFetched"] = true;
    return args;
  };
  writeIssued();
  client_.callWith("write_data_json", std::move(arguments), this,
                   [this, answered, item, issued = writesIssued_](const Outcome& outcome) {
                     writeAnswered();
                     if (outcome) emit hostsWritten();
                     remoteSaveAnswered(issued, bool(outcome));
                     if (!outcome) saveRefused(item, qs(outcome.error()));
                     if (answered) answered(outcome);
                   });
  if (!peers.isEmpty()) emit entriesSwitched(peers, false);
}

void AppState::onUpdateEditorContent(const QString& text) {
  EntryItem* item = findItem(menuId_);
  if (!item) return;
  item->content = text;
  editedIds_.insert(item->id);
  onChangeMenuStatus(*item);
}

void AppState::onEditorEdited() {
  // As onUpdateEditorContent with the editor's text, which stays in the editor until read.
  editorAhead_ = true;
  EntryItem* item = itemWithId(menuId_);
  typedId_ = item ? item->id : QString();
  if (!item) return;
  editedIds_.insert(item->id);
  onChangeMenuStatus(*item);
}

void AppState::onToggleStatus(const QString& id, bool on) {
  // Found without catching up: the save reads a typed-into entry's text from the editor.
  EntryItem* item = itemWithId(id);
  if (!item) return;
  item->_status = on;
  if (isRemoteItem(*item)) {
    switchRemoteEntry(*item);
    emit entriesSwitched({id}, on);
    return;
  }
  onChangeMenuStatus(*item);
  emit entriesSwitched({id}, on);
}

void AppState::onPasswordConfirm(const QString& password, Done done) {
  // The write counts as a save issued now, after every text that waits so far.
  const quint64 issued = writesIssued_ + 1;
  client_.call("write_system_hosts_file_with_password_cmd", OrderedJson{{"password", ss(password)}},
               this, [this, done, issued](const Outcome& outcome) {
                 if (!outcome) emit errorToast(qs(outcome.error()));
                 if (outcome) emit hostsWritten();
                 // The password's write composes the file from every entry that is on.
                 remoteSaveAnswered(issued, bool(outcome));
                 if (done) done(bool(outcome));
               });
}

void AppState::onDeleteItem(const QString& id) {
  writeIssued();
  client_.call("delete_data_json_cmd", OrderedJson{{"id", ss(id)}}, this,
               [this](const Outcome& outcome) {
                 writeAnswered();
                 if (!outcome) return;
                 emit hostsWritten();
                 onInitData([this](bool ok) {
                   if (!ok) return;
                   onChangeMenuId(treeData_.isEmpty() ? QString() : treeData_.last().id);
                   emit successToast(zt("删除成功"));
                 });
               });
}

void AppState::onOpenSetting() {
  emit settingRequested();
}

void AppState::onExportConfig(Done done) {
  QString type = qs(sysConfig_.advanced.exportType);
  if (type.isEmpty()) type = QStringLiteral("default");
  const QString date =
      QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyy-MM-dd"));
  QString filter;
  QString name = QStringLiteral("zun-backup-") + date;
  if (type == QLatin1String("yaml")) {
    filter = QStringLiteral("YAML (*.yaml *.yml)");
    name += QStringLiteral(".yaml");
  } else if (type == QLatin1String("json")) {
    filter = QStringLiteral("JSON (*.json)");
    name += QStringLiteral(".json");
  } else {
    filter = QStringLiteral("Text (*.txt *.text)");
    name += QStringLiteral(".txt");
  }
  const QString path = saveFileDialog_ ? saveFileDialog_(name, filter) : QString();
  if (path.isEmpty()) {
    if (done) done(false);
    return;
  }
  client_.call("export_config_data", OrderedJson{{"filePath", ss(path)}, {"exportType", ss(type)}},
               this, [this, done](const Outcome& outcome) {
                 if (outcome) {
                   emit successToast(zt("导出成功"));
                 } else {
                   emit errorToast(zt("导出失败: ") + qs(outcome.error()));
                 }
                 if (done) done(bool(outcome));
               });
}

void AppState::onListBackups(std::function<void(const QList<BackupInfo>&)> done) {
  client_.call("list_backups", OrderedJson::object(), this, [done](const Outcome& outcome) {
    QList<BackupInfo> backups;
    if (outcome && outcome->is_array()) {
      for (const auto& element : *outcome) {
        if (!element.is_object()) continue;
        BackupInfo info;
        info.name = qs(element.value("name", std::string()));
        info.time = qs(element.value("time", std::string()));
        info.size = element.value("size", qint64(0));
        if (!info.name.isEmpty()) backups.append(info);
      }
    }
    if (done) done(backups);
  });
}

void AppState::onShowBackup(const QString& name) {
  client_.call("read_backup", OrderedJson{{"name", ss(name)}}, this,
               [this, name](const Outcome& outcome) {
                 if (!outcome || !outcome->is_string()) {
                   if (!outcome) emit errorToast(qs(outcome.error()));
                   return;
                 }
                 // The user may have moved on while it was read.
                 if (menuId_ != ROOT_ID) return;
                 shownBackup_ = name;
                 emit shownBackupChanged();
                 setEditorContent(qs(outcome->get_ref<const std::string&>()));
               });
}

void AppState::onImportShown() {
  if (menuId_ != ROOT_ID) return;
  EntryItem row;
  row.content = editorContent_;
  onOpenHostDialog(QStringLiteral("add"), row);
}

std::string AppState::hostConfPath() const {
  return client_.context().host_conf_path;
}

void AppState::onCheckOwnNames(std::function<void(std::optional<QStringList>)> done) {
  client_.call("missing_own_names", OrderedJson::object(), this, [done](const Outcome& outcome) {
    if (!outcome || !outcome->is_array()) {
      done(std::nullopt);
      return;
    }
    QStringList names;
    for (const auto& name : *outcome) {
      if (name.is_string()) names.append(qs(name.get<std::string>()));
    }
    done(names);
  });
}

void AppState::onHandleContextMenu(QPoint pointer, const EntryItem& item) {
  contextMenuPosition_ = pointer;
  contextMenuItem_ = item;
  contextMenuVisible_ = true;
  emit contextMenuChanged();
}

void AppState::onHandleEdit() {
  if (contextMenuItem_.isEmpty()) return;
  // The dialog shows the switch as it is now, not as it was when the menu opened.
  const EntryItem* live = findItem(contextMenuItem_.id);
  onOpenHostDialog(QStringLiteral("edit"), live ? *live : contextMenuItem_);
  onCloseContextMenu();
}

void AppState::onHandleDelete() {
  if (contextMenuItem_.isEmpty()) return;
  onCloseContextMenu();
  emit deleteConfirmationRequested(contextMenuItem_);
}

void AppState::onCloseContextMenu() {
  if (!contextMenuVisible_) return;
  contextMenuVisible_ = false;
  emit contextMenuChanged();
}

namespace {

// Whether the kept versions show that ZUN never wrote this machine's hosts file: no copy of the
// file as it was before the first write, and no text written since.
bool neverWroteHosts(const Outcome& backups) {
  if (!backups || !backups->is_array()) return false;
  for (const auto& element : *backups) {
    if (!element.is_object()) continue;
    const std::string name = element.value("name", std::string());
    if (name == "hosts.original" || name.starts_with("history/")) return false;
  }
  return true;
}

}  // namespace

void AppState::startLoading(std::function<void()> finished) {
  auto remaining = std::make_shared<int>(2);
  auto listLoaded = std::make_shared<bool>(false);
  // Before the loads, which lay out the data directory.
  const bool firstStart =
      !QFileInfo::exists(qs(client_.context().data_dir + "/config/config.json"));
  auto one = [this, remaining, listLoaded, finished, firstStart](bool) {
    if (--*remaining != 0) return;
    chooseFirstLanguage(firstStart);
    if (*listLoaded) startRemoteRefresh();
    if (*listLoaded && treeData_.isEmpty()) {
      keepOriginalHosts(finished);
    } else if (finished) {
      finished();
    }
  };
  onInitData([listLoaded, one](bool ok) {
    *listLoaded = ok;
    one(ok);
  });
  onGetConfig(one);
}

// On a first start, before anything else is saved, the hosts file's text becomes the first entry,
// switched on: the first save then writes the file as it was, and the machine's own lines
// (localhost, its host name) stay in it. Skipped when anything fails.
void AppState::keepOriginalHosts(std::function<void()> finished) {
  auto finish = [finished] {
    if (finished) finished();
  };
  // In block mode the file's own lines stay where they are: no entry needs to keep them.
  if (sysConfigLoaded_ && writesBlock(sysConfig_.advanced.writeScope)) return finish();
  // A store that exists but could not be read is not an empty list: nothing may replace it.
  client_.call("check_data_json", OrderedJson::object(), this, [this, finish](Outcome& store) {
    if (!store || !store->is_null()) return finish();
    client_.call("list_backups", OrderedJson::object(), this, [this, finish](Outcome& backups) {
      if (!neverWroteHosts(backups)) return finish();
      client_.call("read_file", OrderedJson::object(), this, [this, finish](Outcome& hosts) {
        if (!hosts || !hosts->is_string() || !treeData_.isEmpty()) return finish();
        OrderedJson entry;
        entry["id"] = ss(QUuid::createUuid().toString(QUuid::WithoutBraces));
        entry["name"] = ss(zt("系统原有配置"));
        entry["content"] = std::move(hosts->get_ref<std::string&>());
        entry["status"] = "on";
        writeIssued();
        client_.call("write_data_json", OrderedJson{{"data", std::move(entry)}}, this,
                     [this, finish](const Outcome&) {
                       writeAnswered();
                       onGetTreeData([finish](bool) { finish(); });
                     });
      });
    });
  });
}

void AppState::onPreviewHosts(std::function<void(std::shared_ptr<const HostsPreview>)> done) {
  client_.call("preview_hosts", OrderedJson::object(), this, [done](Outcome& outcome) {
    if (!outcome) {
      auto failed = std::make_shared<HostsPreview>();
      failed->error = qs(outcome.error());
      done(failed);
      return;
    }
    // Half a million lines take longer to take apart than the window may wait.
    QThreadPool::globalInstance()->start([done, answer = std::move(*outcome)]() mutable {
      auto preview = std::make_shared<const HostsPreview>(hostsPreviewFrom(answer));
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [done, preview] { done(preview); }, Qt::QueuedConnection);
    });
  });
}

void AppState::onExplainName(const QString& name, std::function<void(const Outcome&)> done) {
  client_.call("explain_name", OrderedJson{{"name", ss(name)}}, this,
               [done](Outcome& outcome) { done(outcome); });
}

}  // namespace zun::ui
