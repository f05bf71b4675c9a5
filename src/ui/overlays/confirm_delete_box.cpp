/*
 * Asks before an entry is deleted: ask() remembers the entry's id and opens the box, and
 * confirmed() closes it and passes that id to the application state.
 */
#include "ui/overlays/confirm_delete_box.h"

#include "ui/state/i18n.h"

namespace zun::ui {

ConfirmDeleteBox::ConfirmDeleteBox(AppState& state, QWidget* parent)
    : QuestionBox(CloseButton::Yes, parent), state_(state) {
  setObjectName(QStringLiteral("confirmDeleteBox"));
  title()->setText(QStringLiteral("确认删除"));
  cancelButton()->setText(QStringLiteral("取消"));
  confirmButton()->setText(QStringLiteral("确定"));
  setAccessibleName(title()->text());
}

void ConfirmDeleteBox::ask(const EntryItem& item) {
  id_ = item.id;
  message()->setText(QStringLiteral("确定要删除配置 \"") + item.name + QStringLiteral("\" 吗？"));
  // The same box serves every question, so the label and disabled state left by confirmed() are
  // reset.
  confirmButton()->setText(QStringLiteral("确定"));
  confirmButton()->setEnabled(true);
  closeButton()->setAccessibleName(zt("关闭"));
  open();
  setFocus();
}

void ConfirmDeleteBox::confirmed() {
  // The box closes at once; the delete goes on without it.
  confirmButton()->setText(QStringLiteral("Loading..."));
  // Blocks a second press, which would request the same delete again.
  confirmButton()->setEnabled(false);
  close();
  state_.onDeleteItem(id_);
}

}  // namespace zun::ui
