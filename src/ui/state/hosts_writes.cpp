// How the window answers writes of the system hosts file: a refused write, and the entries that
// block mode would write twice.
#include <QStringList>
#include <string>

#include "core/system_hosts.h"
#include "ui/state/app_state.h"
#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

// As long as an error message stays on screen: a burst of refused saves (a user typing, with
// polkit saying no) shows one message, not one per keystroke.
constexpr qint64 kRefusalToldMs = 3000;

}  // namespace

void AppState::reportWriteFailure(const QString& error) {
  if (error.contains(QLatin1String(kPermissionDeniedText), Qt::CaseSensitive)) {
    emit permissionDialogRequested();
    return;
  }
  if (error.contains(QString::fromUtf8(kNotAuthorisedText))) {
    // polkit or the user said no: no password is asked for, and the change stays saved. The
    // header says the file is behind; a click there asks again.
    setHostsBehind(true);
    if (notAuthorisedTold_.isValid() && notAuthorisedTold_.elapsed() < kRefusalToldMs) return;
    notAuthorisedTold_.start();
    emit errorToast(zt("未授权修改 hosts 文件"));
    return;
  }
  emit errorToast(error);
}

void AppState::offerSwitchOffOutsideCopies() {
  client_.call("hosts_outside_block", OrderedJson::object(), this, [this](const Outcome& outcome) {
    if (!outcome || !outcome->is_object()) return;
    const auto same = outcome->find("sameAs");
    if (same == outcome->end() || !same->is_array()) return;
    QList<EntryItem> copies;
    for (const auto& id : *same) {
      if (!id.is_string()) continue;
      const EntryItem* item = listedItem(QString::fromStdString(id.get<std::string>()));
      // As the window shows it: an entry switched off since needs no asking.
      if (item && item->_status) copies.append(*item);
    }
    if (!copies.isEmpty()) emit switchOffOffered(copies);
  });
}

}  // namespace zun::ui
