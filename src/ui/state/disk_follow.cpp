// AppState: keeping what the window shows in step with what is on disk — the hosts file behind the
// system hosts view, config.json behind the settings, and saves the disk refused.
#include <QFileInfo>
#include <QLocale>

#include "core/system_hosts.h"
#include "ui/state/app_state.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The folder of a file, where a replacement by renaming shows.
QString folderOf(const QString& file) {
  return QFileInfo(file).absolutePath();
}

// Errors of a save that found the store unreadable, as the command layer words them.
bool storeUnreadableError(const QString& error) {
  return error.startsWith(QStringLiteral("备份无法读取的data.json失败: ")) ||
         error.startsWith(QStringLiteral("无法读取data.json"));
}

}  // namespace

void AppState::watchHostsAndConfig() {
  if (diskWatcher_) return;
  const QString hosts = qs(client_.context().hosts_path);
  const QString config = qs(client_.context().data_dir + "/config/config.json");
  diskWatcher_ = new QFileSystemWatcher(this);
  // Changes come in bursts (a temporary file, then a rename); look once they have settled.
  for (QTimer* settle : {&hostsSettle_, &configSettle_}) {
    settle->setSingleShot(true);
    settle->setInterval(150);
  }
  connect(&hostsSettle_, &QTimer::timeout, this, [this] {
    // Only the system hosts view shows the file; a kept version on show stays.
    if (menuId_ == ROOT_ID && shownBackup_.isEmpty()) onGetHostsContent();
  });
  connect(&configSettle_, &QTimer::timeout, this, [this] { onGetConfig(); });
  const auto follow = [this, hosts, config] {
    // A watch stays with the file it was set on; after a rename the path holds another file.
    for (const QString& file : {hosts, config}) {
      if (diskWatcher_->files().contains(file)) diskWatcher_->removePath(file);
      if (QFileInfo::exists(file)) diskWatcher_->addPath(file);
    }
  };
  connect(diskWatcher_, &QFileSystemWatcher::fileChanged, this,
          [this, hosts, follow](const QString& file) {
            follow();
            (file == hosts ? hostsSettle_ : configSettle_).start();
          });
  connect(diskWatcher_, &QFileSystemWatcher::directoryChanged, this,
          [this, hosts, config, follow](const QString& folder) {
            follow();
            if (folder == folderOf(hosts)) hostsSettle_.start();
            if (folder == folderOf(config)) configSettle_.start();
          });
  diskWatcher_->addPaths({folderOf(hosts), folderOf(config)});
  follow();
  // Every write of the hosts file the window made is shown too, without waiting for the watch.
  connect(this, &AppState::hostsWritten, this, [this] {
    setHostsBehind(false);
    hostsSettle_.start();
  });
}

void AppState::setHostsBehind(bool behind) {
  if (hostsBehind_ == behind) return;
  hostsBehind_ = behind;
  emit hostsBehindChanged();
}

void AppState::onPasswordCancelled() {
  setHostsBehind(true);
}

void AppState::onRetryHostsWrite() {
  // A save composes the hosts file from every entry that is on; the entry last refused says
  // best what was meant, any other entry does as well.
  if (authorisationRetry_) authorisationRetry_();
  catchUp();
  const EntryItem* item = itemWithId(refusedId_);
  if (!item) {
    const auto local = std::find_if(treeData_.begin(), treeData_.end(),
                                    [](const EntryItem& e) { return !isRemoteItem(e); });
    item = local == treeData_.end() ? nullptr : &*local;
  }
  if (item) {
    onChangeMenuStatus(*item);
  } else {
    emit permissionDialogRequested();
  }
}

void AppState::saveRefused(const EntryItem& item, const QString& error) {
  if (storeUnreadableError(error)) {
    // Said once, with the path, by the look at the store; the typed text stays in the editor and
    // is saved once the store can be read again.
    waitingForStore_.insert(item.id);
    checkStoreReadable();
    return;
  }
  // The entry a click on the behind mark saves again once the password dialog was cancelled.
  if (error.contains(QLatin1String("Permission denied"), Qt::CaseSensitive) ||
      error.contains(QString::fromUtf8(kNotAuthorisedText))) {
    refusedId_ = item.id;
  }
  reportWriteFailure(error);
}

void AppState::saveWaitingEntries() {
  const QSet<QString> waiting = std::exchange(waitingForStore_, {});
  for (const QString& id : waiting) {
    if (const EntryItem* item = itemWithId(id)) onChangeMenuStatus(*item);
  }
}

void AppState::chooseFirstLanguage(bool firstStart) {
  if (!firstStart || !sysConfigLoaded_) return;
  if (systemLocale_.language() == QLocale::Chinese) return;
  if (sysConfig_.theme.language == "en-US") return;
  // Shown at once, so that what the first start adds is worded in it too, and stored.
  sysConfig_.theme.language = "en-US";
  language_ = QStringLiteral("en-US");
  emit sysConfigChanged();
  onUpdateConfig(sysConfig_);
}

}  // namespace zun::ui
