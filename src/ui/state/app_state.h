#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "core/settings_store.h"
#include "ui/state/bridge_client.h"
#include "ui/state/entry_item.h"
#include "ui/state/hosts_preview_model.h"
#include "ui/state/import_answer.h"

namespace zun::ui {

class HostsHints;

// The interface's shared state and the actions that change it. Widgets render the state and call
// the actions; only the actions talk to the command layer.
class AppState : public QObject {
  Q_OBJECT
 public:
  static inline const QString ROOT_ID = QStringLiteral("99999");
  // Completion of an action: true when every step succeeded.
  using Done = std::function<void(bool)>;
  // Asks the user where to save the export: a suggested file name and one filter; empty when the
  // user cancelled. Replaced in tests so nothing blocks on a native dialog.
  using SaveFileDialog =
      std::function<QString(const QString& suggestedName, const QString& filter)>;
  // Asks the user for a file to open, with the filters offered; empty when the user cancelled.
  // Replaced in tests as the save dialog is.
  using OpenFileDialog = std::function<QString(const QString& filter)>;
  // Answers an import or its preview.
  using ImportDone = std::function<void(const ImportAnswer&)>;

  explicit AppState(BridgeClient& client, QObject* parent = nullptr);

  // Where the state reads the editor's text. While the user types, the editor alone holds the
  // newest text: a keystroke's save reads it as UTF-8 off this thread, and `editorContent` and
  // the entry's `content` catch up only when something reads them. On a list of half a million
  // lines a conversion to QString on every keystroke would cost more than everything else.
  struct EditorText {
    // The text as it stands now, to be read later on any thread.
    std::function<std::function<std::string()>()> utf8Reader;
    std::function<QString()> text;
  };
  // The previous source is read once more first; an empty one leaves the state as it stands.
  void setEditorText(EditorText source) {
    catchUp();
    editorText_ = std::move(source);
  }

  // Shared state.
  const QString& editorContent() const {
    catchUp();
    return editorContent_;
  }
  const QList<EntryItem>& treeData() const {
    catchUp();
    return treeData_;
  }
  const QString& menuId() const { return menuId_; }
  Config& sysConfig() { return sysConfig_; }
  const Config& sysConfig() const { return sysConfig_; }
  bool sysConfigLoaded() const { return sysConfigLoaded_; }
  const QString& theme() const { return theme_; }
  const QString& codeTheme() const { return codeTheme_; }
  const QString& language() const { return language_; }
  void setTheme(const QString& theme) { theme_ = theme; }
  void setLanguage(const QString& language) { language_ = language; }
  void setCodeTheme(const QString& codeTheme);

  // The list as it stands, without catching up with the editor: the content of the entry typed
  // into may be older than the editor's text (editorHolds tells; contentReader reads the newest).
  const QList<EntryItem>& listedEntries() const { return treeData_; }
  // Whether the newest text of the entry is in the editor only.
  bool editorHolds(const QString& id) const { return editorAhead_ && id == typedId_; }
  // The entry's newest text as UTF-8, to be read later on any thread.
  std::function<std::string()> contentReader(const EntryItem& item) const {
    return contentForSave(item);
  }
  // The entry as listed, without catching up with the editor: the text of the entry being typed
  // into may be behind the editor's.
  const EntryItem* listedItem(const QString& id) const;
  // The entries as the user left them, each text to be read later on any thread (from the editor
  // for the entry being typed into), for work that must not convert a long text on this thread.
  struct EntryForReading {
    QString id;
    QString name;
    bool on = false;
    std::function<std::string()> content;
  };
  QList<EntryForReading> entriesForReading() const;
  // The resolver's configuration file, read for how lookups treat names listed twice.
  std::string hostConfPath() const;
  // The hints about the entries' lines and the hosts file's own names.
  HostsHints& hints() const { return *hints_; }

  EntryItem getActiveMenuItem() const;
  QString getActiveMenuId() const;
  EntryItem* findItem(const QString& id);

  // Context menu.
  bool contextMenuVisible() const { return contextMenuVisible_; }
  // Where the pointer opened it; the menu keeps itself inside the window.
  QPoint contextMenuPosition() const { return contextMenuPosition_; }
  const EntryItem& contextMenuItem() const { return contextMenuItem_; }

  void setSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }
  void setOpenFileDialog(OpenFileDialog dialog) { openFileDialog_ = std::move(dialog); }
  // Lets the desktop's authorisation ask again after a refusal; run when the user retries.
  void setAuthorisationRetry(std::function<void()> retry) {
    authorisationRetry_ = std::move(retry);
  }
  // The desktop's locale, which picks the language of a first start; tests set one.
  void setSystemLocale(const QLocale& locale) { systemLocale_ = locale; }

  // Actions.
  void onInitData(Done done = {});
  void onGetConfig(Done done = {});
  void onUpdateConfig(const Config& config, Done done = {});
  void onResetConfig();
  void onGetTreeData(Done done = {});
  void onGetHostsContent(Done done = {});
  void onOpenHostDialog(const QString& kind, const EntryItem& row = {});
  void onChangeMenuId(const QString& id);
  void onSaveHostsDialogConfirm(const QString& id, Done done = {});
  // Saves one entry; `answered` runs when the command has answered, success or not.
  void onChangeMenuStatus(const EntryItem& item, std::function<void(const Outcome&)> answered = {});
  void onUpdateEditorContent(const QString& text);
  // The user changed the editor's text: it becomes the editor content and the selected entry's
  // content, and that entry is saved with it.
  void onEditorEdited();
  // Flips an entry's switch and saves it.
  void onToggleStatus(const QString& id, bool on);
  void onPasswordConfirm(const QString& password, Done done);
  void onDeleteItem(const QString& id);
  void onOpenSetting();
  void onExportConfig(Done done = {});
  // The kept versions, newest first; empty when none or the command failed.
  void onListBackups(std::function<void(const QList<BackupInfo>&)> done);
  // Shows a kept version read-only in place of the system hosts file, until another selection.
  void onShowBackup(const QString& name);
  // Opens the entry dialog for a new entry holding the text shown for the system hosts item.
  void onImportShown();
  // Import (see import_actions.cpp). Asks the user for a file to import; empty when cancelled.
  QString onChooseImportFile();
  // Asks for the preview of these files (importRequested), each to be imported after its own.
  void onImportFiles(const QStringList& paths);
  // What importing the file in `mode` ("append" or "replace") would do; changes nothing.
  void onPreviewImport(const QString& path, const QString& mode, ImportDone done);
  // Imports the file, then reloads the list and selects the first entry imported. A message
  // counts what happened; a hosts file that needs the password opens the permission dialog.
  void onImportEntries(const QString& path, const QString& mode, ImportDone done);
  // Which of the machine's own names (localhost, its host name) the system hosts file lacks;
  // nothing when the command failed.
  void onCheckOwnNames(std::function<void(std::optional<QStringList>)> done);
  // The hosts file as the next write would leave it, taken apart on a worker thread; a preview
  // with `error` set when the command failed.
  void onPreviewHosts(std::function<void(std::shared_ptr<const HostsPreview>)> done);
  // Asks for the check of a name (the window opens it).
  void onOpenNameCheck(const QString& name) { emit nameCheckRequested(name); }
  // How the name resolves on this machine: explain_name's answer, or its error.
  void onExplainName(const QString& name, std::function<void(const Outcome&)> done);
  // The kept version on show, or empty while the system hosts file itself is shown.
  const QString& shownBackup() const { return shownBackup_; }

  // Context-menu actions; positions are window pixels.
  void onHandleContextMenu(QPoint pointer, const EntryItem& item);
  void onHandleEdit();
  void onHandleDelete();
  void onCloseContextMenu();

  // Checks the stored list for a change made by another process and takes it in; the selection
  // and the text of entries the user edited stay.
  void onStoreChanged();

  // The start-up loads: init_data with the list, and the settings, side by side. `finished` runs
  // once both have answered, failures included. On a first start (no entries, and no kept version
  // shows that ZUN ever wrote the hosts file) the hosts file's text is first stored as an entry,
  // switched on, named "系统原有配置".
  void startLoading(std::function<void()> finished);

  // Remote entries (see remote_refresh.cpp). Refreshes what is due in the background, now and
  // every minute, one refresh at a time; it never asks for the password.
  void startRemoteRefresh();
  // Fetches one remote entry now, as the user asked: a hosts file that needs the password opens
  // the permission dialog. `done` runs once the fetched list is shown.
  void onRefreshRemote(const QString& id, Done done = {});
  bool remoteRefreshRunning() const { return backgroundRefreshing_; }
  // Whether a refresh is fetching this entry at the user's request.
  bool remoteRefreshAsked(const QString& id) const { return refreshesAsked_.contains(id); }
  // Whether the entry's new text is stored but waits to be written to the hosts file.
  bool remoteTextWaits(const QString& id) const { return hostsWaiting_.contains(id); }

  // What is on disk (see disk_follow.cpp). The hosts file is behind the entries from the moment
  // the password dialog was cancelled until a write of it succeeds.
  bool hostsBehind() const { return hostsBehind_; }
  void onPasswordCancelled();
  // Writes the hosts file again from the entries, as the last refused save would have.
  void onRetryHostsWrite();

 signals:
  void treeDataChanged();
  // The switches of these entries were set to `on` in the window without a new list: by a switch,
  // the tray menu, or a save that switched the other entries of a group off.
  void entriesSwitched(const QStringList& ids, bool on);
  void menuIdChanged();
  // The interface replaced the editor's text (a selection, a reload, the system hosts text).
  void editorContentReplaced();
  void sysConfigChanged();
  void codeThemeChanged();
  void contextMenuChanged();
  void errorToast(const QString& text);
  void successToast(const QString& text);
  // A command that writes the system hosts file has answered with success.
  void hostsWritten();
  // The settings now write only ZUN's block, and these enabled entries hold exactly the lines
  // the file keeps outside it (the first start's copy of the file, say): switched on, they would
  // be in the file twice. The user is asked whether to switch them off.
  void switchOffOffered(const QList<EntryItem>& entries);
  void permissionDialogRequested();
  void hostDialogRequested(const HostDialogOptions& options);
  void settingRequested();
  void nameCheckRequested(const QString& name);
  void deleteConfirmationRequested(const EntryItem& item);
  // Files to import, each to be previewed before it is imported.
  void importRequested(const QStringList& paths);
  // A change made elsewhere has been taken in (or found to be none).
  void storeChecked(bool changed);
  void shownBackupChanged();
  // A look at the store found text that cannot be read as the list (told to the user once).
  void storeUnreadable(const QString& path);
  // A refresh of remote entries started or ended, or an entry's text began or stopped waiting.
  void remoteStateChanged();
  void hostsBehindChanged();

 private:
  void setEditorContent(const QString& text);
  // Brings editorContent_ and the typed-into entry's content up to the editor's text.
  void catchUp() const;
  EntryItem* itemWithId(const QString& id);
  // The entry's text for a save, to be read off this thread: from the editor for the entry being
  // typed into.
  std::function<std::string()> contentForSave(const EntryItem& item) const;
  void watchStore();
  // Follows the hosts file (for the system hosts view) and config.json (for the settings).
  void watchHostsAndConfig();
  void setHostsBehind(bool behind);
  // A save was answered: a refusal for lack of rights asks for the password; a store that cannot
  // be read is said once and the save waits until it can be; anything else is said.
  void saveRefused(const EntryItem& item, const QString& error);
  // Saves again what could not be saved while the store could not be read.
  void saveWaitingEntries();
  // On a first start on a desktop that is not Chinese, the settings are switched to English once.
  void chooseFirstLanguage(bool firstStart);
  void followStoreFile();
  // Which version of data.json the path holds: inode, size, modification time.
  struct StoreFileVersion {
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const StoreFileVersion&) const = default;
  };
  QString storeFile() const;
  StoreFileVersion storeFileVersion() const;
  // Turns off, as the command layer does in the same save, the other entries of the saved entry's
  // group; returns their ids.
  QStringList switchOffGroupPeers(const EntryItem& saved);
  void takeInLoadedList(int load, std::optional<QList<EntryItem>> items, Done done);
  // Tells the user, once, of a store that holds text that cannot be read as the list.
  void checkStoreReadable();
  void writeIssued();
  void writeAnswered();
  // `overwritten`: entries the user typed into that someone else changed, as they now stand.
  void takeInStoredList(QList<EntryItem> stored, const QList<EntryItem>& overwritten);
  void keepOriginalHosts(std::function<void()> finished);
  // A failed write of the hosts file, told to the user (hosts_writes.cpp): a refused write asks
  // for the password; one that polkit or the user refused is told once, and asks for nothing.
  void reportWriteFailure(const QString& error);
  // After a switch to block mode: the enabled entries that copy the lines outside the block.
  void offerSwitchOffOutsideCopies();
  // Remote entries.
  void refreshDue();
  // Takes in a refresh's answer: the entries whose text waits for the hosts file, and the stored
  // list, which the window takes in before it saves a remote entry again. True when a write of
  // the hosts file was refused.
  bool takeInRefresh(const Outcome& outcome, bool asked);
  void remoteSaveAnswered(quint64 issued, bool ok);
  // Switches a remote entry as stored, keeping its text and bookkeeping as the last refresh left
  // them.
  void switchRemoteEntry(const EntryItem& item);
  // Whether a save of a remote entry waits for the list a refresh stored.
  bool refreshedListPending() const { return storeChecksDone_ < refreshCheckNeeded_; }
  void runAfterRefreshedList();
  void updateFetching();
  // `item` with the text and bookkeeping of the entry as the window last took it in.
  EntryItem withStoredBookkeeping(const EntryItem& item) const;

  BridgeClient& client_;
  EditorText editorText_;
  // The state proper, caught up with the editor on reading (see EditorText).
  mutable QString editorContent_;
  mutable QList<EntryItem> treeData_;
  mutable bool editorAhead_ = false;
  QString typedId_;  // the entry whose content the editor is ahead of, if any
  QString menuId_;
  Config sysConfig_;
  bool sysConfigLoaded_ = false;
  std::string savedWriteScope_;  // the scope of the settings as last loaded
  QElapsedTimer notAuthorisedTold_;
  QString theme_;
  QString codeTheme_ = QStringLiteral("light");
  QString language_;
  bool contextMenuVisible_ = false;
  QPoint contextMenuPosition_;
  EntryItem contextMenuItem_;
  SaveFileDialog saveFileDialog_;
  OpenFileDialog openFileDialog_;
  QFileSystemWatcher* storeWatcher_ = nullptr;
  StoreFileVersion storeFileSeen_;
  QTimer storeSettle_;
  int writesInFlight_ = 0;
  quint64 writesIssued_ = 0;
  bool recheckStore_ = false;
  bool checkingStore_ = false;
  QSet<QString> editedIds_;
  QString shownBackup_;
  int listLoadsIssued_ = 0;
  int listLoadsApplied_ = 0;
  QString storeProblem_;  // the one last told of, if any
  QLocale systemLocale_ = QLocale::system();
  QFileSystemWatcher* diskWatcher_ = nullptr;
  QTimer hostsSettle_;
  QTimer configSettle_;
  bool hostsBehind_ = false;
  std::function<void()> authorisationRetry_;
  QString refusedId_;              // the entry whose save was last refused for lack of rights
  QSet<QString> waitingForStore_;  // entries typed into while the store could not be read
  HostsHints* hints_;
  // Remote entries.
  QTimer remoteTimer_;
  bool backgroundRefreshing_ = false;
  QSet<QString> refreshesAsked_;
  QSet<QString> refreshAgain_;       // asked again while their fetch ran (a new address, say)
  QSet<QString> backgroundFetches_;  // what the background refresh may fetch
  QSet<QString> fetching_;           // both of the above
  QSet<QString> hostsWaiting_;
  quint64 hostsWaitingSince_ = 0;  // writesIssued_ when the last text began to wait
  quint64 storeChecksStarted_ = 0;
  quint64 storeChecksDone_ = 0;
  quint64 refreshCheckNeeded_ = 0;  // the look at the store that shows the last refresh
  QList<std::function<void()>> afterRefreshedList_;  // saves and callbacks waiting for it
};

// The entries of a stored list, or nothing when the text is not a JSON array.
std::optional<QList<EntryItem>> parseEntryList(const std::string& text);

}  // namespace zun::ui
