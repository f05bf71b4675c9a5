/*
 * Turns the JSON answer for the preview into plain Qt values, and then answers questions about
 * single lines from them. Texts, whole numbers and lists that are absent or of another type leave
 * an empty or zero value, so a partial answer still gives a preview. Lines are looked up by their
 * 1-based number, spans by binary search and idle lines by hash. Idle notes are worded when asked
 * for and so follow the current language, while the diff is joined into one text while the answer
 * is read.
 */
#include "ui/state/hosts_preview_model.h"

#include <algorithm>

#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

QString text(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string()
             ? QString::fromStdString(it->get_ref<const std::string&>())
             : QString();
}

// A number with a fraction counts as absent too and gives 0, which is no valid line, as lines
// start at 1.
int number(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// The name of the entry a line comes from, as the preview shows it.
QString ownerName(const QString& id, const QString& name) {
  if (id == QLatin1String("99999")) return zt("系统配置");
  if (id.isEmpty()) return QStringLiteral("ZUN");
  return name;
}

}  // namespace

const HostsPreview::Span* HostsPreview::spanAt(int line) const {
  const auto it = std::upper_bound(spans.begin(), spans.end(), line,
                                   [](int l, const Span& span) { return l < span.first; });
  if (it == spans.begin()) return nullptr;
  const Span& span = *std::prev(it);
  return line < span.first + span.count ? &span : nullptr;
}

QString HostsPreview::idleNote(int line) const {
  const auto it = idle.find(line);
  if (it == idle.end()) return {};
  const Idle& why = *it;
  const QString owner = ownerName(why.winnerId, why.winnerName);
  if (why.reason == QLatin1String("comment")) return zt("注释，不起作用");
  if (why.reason == QLatin1String("shadowed")) {
    // The owner's name is filled in last, so that a "%1" within it is not taken for a place to
    // fill.
    return zt("不起作用：第 %1 行（%2）已把这些名称指向别的地址，查询使用先出现的行")
        .arg(why.winnerLine)
        .arg(owner);
  }
  if (why.reason == QLatin1String("repeat")) {
    return zt("不起作用：与第 %1 行（%2）重复").arg(why.winnerLine).arg(owner);
  }
  if (why.reason == QLatin1String("zone")) return zt("查询时忽略此行：地址带有网络接口名（%）");
  if (why.reason == QLatin1String("idn")) {
    return zt("查询时忽略此行：名称不是ASCII形式，程序查询的是它的ASCII形式");
  }
  if (why.reason == QLatin1String("noName")) return zt("不起作用：地址后面没有名称");
  // Reached for "address" and also for a reason not named above.
  return zt("查询时忽略此行：第一项不是IP地址");
}

HostsPreview hostsPreviewFrom(OrderedJson& answer) {
  HostsPreview preview;
  if (!answer.is_object()) {
    // The error is the command's name, not a sentence for the user.
    preview.error = QStringLiteral("preview_hosts");
    return preview;
  }
  if (auto it = answer.find("text"); it != answer.end() && it->is_string()) {
    preview.text = QString::fromStdString(it->get_ref<const std::string&>());
    // The text is not needed twice.
    it->get_ref<std::string&>().clear();
  }
  preview.block = text(answer, "scope") == QLatin1String("block");
  if (auto it = answer.find("spans"); it != answer.end() && it->is_array()) {
    for (const auto& span : *it) {
      // Kept in the order of the answer; nothing is sorted here, though spanAt() relies on that
      // order.
      preview.spans.append({number(span, "first"), number(span, "count"), text(span, "entry"),
                            text(span, "entryName")});
    }
  }
  if (auto it = answer.find("idle"); it != answer.end() && it->is_array()) {
    preview.idle.reserve(static_cast<qsizetype>(it->size()));
    for (const auto& row : *it) {
      // The members "entry" and "entryName" of an idle row name the winner, not the idle line's
      // own entry. A second row for the same line replaces the first.
      preview.idle.insert(number(row, "line"), {text(row, "reason"), number(row, "winnerLine"),
                                                text(row, "entry"), text(row, "entryName")});
    }
  }
  if (auto it = answer.find("diff"); it != answer.end() && it->is_object()) {
    const OrderedJson& diff = *it;
    preview.diffError = text(diff, "error");
    preview.added = number(diff, "added");
    preview.removed = number(diff, "removed");
    preview.same = diff.value("same", false);
    preview.truncated = diff.value("truncated", false);
    if (auto changes = diff.find("changes"); changes != diff.end() && changes->is_array()) {
      QStringList lines;
      for (const auto& change : *changes) {
        lines.append(QStringLiteral("%1 %2\t%3")
                         .arg(text(change, "op") == QLatin1String("+") ? QStringLiteral("+")
                                                                       : QStringLiteral("-"))
                         .arg(number(change, "line"))
                         .arg(text(change, "text")));
      }
      preview.diffText = lines.join(QLatin1Char('\n'));
    }
  }
  return preview;
}

}  // namespace zun::ui
