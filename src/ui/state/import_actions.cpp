// The window's side of importing entries: choosing the files, previewing an import and running
// it.
#include <utility>

#include "ui/state/app_state.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// A missing key and a value that is not a string both give an empty string, so callers test only
// for emptiness.
QString text(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

// Takes the length of the array under the key: two elements under "added" give 2. A plain number
// there counts as 0.
int count(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? int(it->size()) : 0;
}

// A failed call and an answer that is no object both return early with `ok` still false and a text
// in `error`.
ImportAnswer answerOf(const Outcome& outcome) {
  ImportAnswer answer;
  if (!outcome) {
    answer.error = qs(outcome.error());
    return answer;
  }
  if (!outcome->is_object()) {
    answer.error = zt("导入的回答无法识别");
    return answer;
  }
  answer.ok = true;
  answer.added = count(*outcome, "added");
  answer.replaced = count(*outcome, "replaced");
  answer.skipped = count(*outcome, "skipped");
  // Read with `ok` already true: a hosts file that could not be written does not make the import a
  // failed one.
  answer.hostsError = text(*outcome, "hostsError");
  if (const auto entries = outcome->find("entries");
      entries != outcome->end() && entries->is_array()) {
    answer.rows.reserve(qsizetype(entries->size()));
    for (const auto& element : *entries) {
      if (!element.is_object()) continue;
      // The values follow the field order of ImportRow. All six are strings, so a swapped pair
      // would still compile.
      answer.rows.append({text(element, "action"), text(element, "name"), text(element, "id"),
                          text(element, "status"), text(element, "replaces"),
                          text(element, "reason")});
    }
  }
  return answer;
}

// Preview and import share these arguments and differ only in `dryRun`.
OrderedJson importArguments(const QString& path, const QString& mode, bool dryRun) {
  return OrderedJson{
      {"filePath", path.toStdString()}, {"mode", mode.toStdString()}, {"dryRun", dryRun}};
}

}  // namespace

QString AppState::onChooseImportFile() {
  // What a file holds decides how it is read, so any file may be chosen; hosts files seldom
  // have an extension.
  const QString filter = zt("ZUN 导出或 hosts 文件") +
                         QStringLiteral(" (*.json *.yaml *.yml *.txt *.hosts hosts);;") +
                         zt("所有文件") + QStringLiteral(" (*)");
  // Without a dialog function the path is empty, and onImportFiles drops empty paths.
  return openFileDialog_ ? openFileDialog_(filter) : QString();
}

void AppState::onImportFiles(const QStringList& paths) {
  QStringList files;
  for (const QString& path : paths) {
    if (!path.isEmpty()) files.append(path);
  }
  if (!files.isEmpty()) emit importRequested(files);
}

void AppState::onPreviewImport(const QString& path, const QString& mode, ImportDone done) {
  client_.call("import_entries", importArguments(path, mode, true), this,
               [done](const Outcome& outcome) {
                 if (done) done(answerOf(outcome));
               });
}

void AppState::onImportEntries(const QString& path, const QString& mode, ImportDone done) {
  // Must come before the call: the lambda copies writesIssued_ as it is built, and
  // remoteSaveAnswered compares that copy with hostsWaitingSince_. Texts waiting since count 5 are
  // not cleared by an import carrying 5 or less.
  writeIssued();
  client_.call("import_entries", importArguments(path, mode, false), this,
               [this, done, issued = writesIssued_](const Outcome& outcome) {
                 // Runs ahead of the failure check, so a refused import also closes its
                 // writeIssued().
                 writeAnswered();
                 const ImportAnswer answer = answerOf(outcome);
                 if (!answer.ok) {
                   // The error goes only to the caller; no toast is shown and the list is not
                   // reloaded.
                   if (done) done(answer);
                   return;
                 }
                 // An import that adds and replaces nothing writes nothing; any other writes the
                 // hosts file from every entry that is on, once.
                 const bool wrote =
                     answer.added + answer.replaced > 0 && answer.hostsError.isEmpty();
                 // With 0 added, 0 replaced and 7 skipped `wrote` is false, so remote texts
                 // waiting for the hosts file go on waiting.
                 if (wrote) emit hostsWritten();
                 remoteSaveAnswered(issued, wrote);
                 const bool password = answer.hostsError.contains(
                     QLatin1String("Permission denied"), Qt::CaseSensitive);
                 if (!password && !answer.hostsError.isEmpty()) emit errorToast(answer.hostsError);
                 // The list is reloaded first so that findItem can see the new entries. The
                 // reload's own result is ignored: the toast and `done` follow either way.
                 onGetTreeData([this, done, answer, password](bool) {
                   const QString first = answer.firstImportedId();
                   if (!first.isEmpty() && findItem(first)) onChangeMenuId(first);
                   emit successToast(zt("导入完成：新增 %1 个，替换 %2 个，跳过 %3 个")
                                         .arg(answer.added)
                                         .arg(answer.replaced)
                                         .arg(answer.skipped));
                   if (done) done(answer);
                   // Asked once the preview has moved on, so that the password dialog is the one on
                   // top.
                   if (password) emit permissionDialogRequested();
                 });
               });
}

}  // namespace zun::ui
