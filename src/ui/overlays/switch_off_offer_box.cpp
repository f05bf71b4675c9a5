/*
 * Asks whether the given entries should be switched off and, on confirmation, turns each off
 * through the app state. ask() stores the entries before it rebuilds the text, because the
 * question names them.
 */
#include "ui/overlays/switch_off_offer_box.h"

#include <QStringList>

#include "ui/state/i18n.h"

namespace zun::ui {

SwitchOffOfferBox::SwitchOffOfferBox(AppState& state, QWidget* parent)
    : QuestionBox(CloseButton::Yes, parent), state_(state) {
  setObjectName(QStringLiteral("switchOffOfferBox"));
  message()->setObjectName(QStringLiteral("switchOffOfferText"));
  keepButton()->setObjectName(QStringLiteral("keepEntriesOn"));
  switchOffButton()->setObjectName(QStringLiteral("switchEntriesOff"));
  retranslate();
}

void SwitchOffOfferBox::ask(const QList<EntryItem>& entries) {
  entries_ = entries;
  retranslate();
  open();
  setFocus();
}

void SwitchOffOfferBox::retranslate() {
  title()->setText(zt("仅 ZUN 区块"));
  setAccessibleName(title()->text());
  closeButton()->setToolTip(zt("关闭"));
  closeButton()->setAccessibleName(zt("关闭"));
  keepButton()->setText(zt("保持开启"));
  switchOffButton()->setText(zt("关闭条目"));
  QStringList names;
  for (const EntryItem& item : std::as_const(entries_)) names.append(item.name);
  // The one arg() fills both %1 marks. Names A and B read “A”、“B”, as the sentence brings the
  // outer quotes.
  message()->setText(
      zt("hosts 文件中 ZUN "
         "区块以外的行会原样保留，它们与“%1”的内容相同。关闭“%1”，以免这些行在文件中出现两次？")
          .arg(names.join(zt("”、“"))));
}

void SwitchOffOfferBox::confirmed() {
  close();
  // This walks the box's own list, and clearing it afterwards drops the answered question's
  // entries.
  for (const EntryItem& item : std::as_const(entries_)) state_.onToggleStatus(item.id, false);
  entries_.clear();
}

}  // namespace zun::ui
