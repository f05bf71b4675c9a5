/*
 * Translates a Chinese advice sentence by recognising its shape and rebuilding it from a template
 * in the interface language. The sentence is tried against a table of patterns in order, and the
 * first match supplies the template. Each captured part goes through a second, smaller translation
 * before it fills its marker, because a capture can itself hold Chinese phrasing. Pattern and
 * template of a row must stay in step: capture n fills marker %n.
 */
#include "ui/state/advice_text.h"

#include <QList>
#include <QRegularExpression>

#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

struct Row {
  QRegularExpression pattern;
  const char* words;  // the Chinese text with %1, %2… for the captures, looked up with zt
};

const QList<Row>& rows() {
  // Built on the first call and then shared, so the patterns are set up once. QT_TRANSLATE_NOOP
  // only marks the texts for extraction; they stay Chinese here and are translated at each lookup.
  static const QList<Row> table = {
      {QRegularExpression(QStringLiteral("^条目“(.*)”第(\\d+)行的地址(\\S+)"
                                         "带有网络接口名，查询时忽略此行：去掉“%”及其后的部分$")),
       QT_TRANSLATE_NOOP(
           "zun", "条目“%1”第%2行的地址%3带有网络接口名，查询时忽略此行：去掉“%”及其后的部分")},
      {QRegularExpression(QStringLiteral(
           "^条目“(.*)”第(\\d+)行写的不是ASCII形式：程序查询的是(\\S+)，请改写为(\\S+)$")),
       QT_TRANSLATE_NOOP("zun", "条目“%1”第%2行写的不是ASCII形式：程序查询的是%3，请改写为%4")},
      {QRegularExpression(QStringLiteral(
           "^hosts文件还不是ZUN现在组成的内容：保存或切换一次条目，写入hosts文件后再试$")),
       QT_TRANSLATE_NOOP(
           "zun", "hosts文件还不是ZUN现在组成的内容：保存或切换一次条目，写入hosts文件后再试")},
      {QRegularExpression(QStringLiteral(
           "^/etc/"
           "nsswitch.conf的hosts行（(.*)）没有files：系统不读hosts文件，在hosts行中加上files$")),
       QT_TRANSLATE_NOOP(
           "zun",
           "/etc/nsswitch.conf的hosts行（%1）没有files：系统不读hosts文件，在hosts行中加上files")},
      {QRegularExpression(QStringLiteral("^映射此名称的条目(.*)已关闭：打开它$")),
       QT_TRANSLATE_NOOP("zun", "映射此名称的条目%1已关闭：打开它")},
      {QRegularExpression(QStringLiteral("^没有条目映射(\\S+)：在条目中加一行“地址 (\\S+)”$")),
       QT_TRANSLATE_NOOP("zun", "没有条目映射%1：在条目中加一行“地址 %2”")},
      {QRegularExpression(QStringLiteral("^前面的条目“(.*)”把(\\S+)指向(\\S+)，它生效；(.*)"
                                         "不起作用：系统使用hosts文件中第一个匹配的行$")),
       QT_TRANSLATE_NOOP(
           "zun",
           "前面的条目“%1”把%2指向%3，它生效；%4不起作用：系统使用hosts文件中第一个匹配的行")},
      {QRegularExpression(QStringLiteral(
           "^/etc/host.conf中设置了multi "
           "on：查询返回全部(\\d+)个地址，程序多半使用第一个（(\\S+)）；只保留想要的那一行$")),
       QT_TRANSLATE_NOOP("zun",
                         "/etc/host.conf中设置了multi "
                         "on：查询返回全部%1个地址，程序多半使用第一个（%2）；只保留想要的那一行")},
      {QRegularExpression(QStringLiteral("^/etc/"
                                         "nsswitch.conf的hosts行中files排在(.*)"
                                         "之后：它们先回答时系统不读hosts文件，把files移到最前$")),
       QT_TRANSLATE_NOOP("zun",
                         "/etc/"
                         "nsswitch.conf的hosts行中files排在%"
                         "1之后：它们先回答时系统不读hosts文件，把files移到最前")},
      {QRegularExpression(QStringLiteral("^(\\S+)可能还缓存着旧的结果：运行 (.*) 清除$")),
       QT_TRANSLATE_NOOP("zun", "%1可能还缓存着旧的结果：运行 %2 清除")},
      {QRegularExpression(QStringLiteral(
           "^浏览器有自己的DNS缓存，还可能使用自己的DNS over HTTPS（安全DNS）而不读hosts文件："
           "清除浏览器的主机缓存，或关闭它的安全DNS$")),
       QT_TRANSLATE_NOOP(
           "zun",
           "浏览器有自己的DNS缓存，还可能使用自己的DNS over HTTPS（安全DNS）而不读hosts文件："
           "清除浏览器的主机缓存，或关闭它的安全DNS")},
  };
  return table;
}

// The pieces inside a capture: lists joined by "、" and lines named “条目“X”第N行（address）”.
QString pieces(QString text) {
  const Language& language = interfaceLanguage();
  // Chinese, the language of the source texts, has no table.
  if (*language.qm == 0) return text;
  static const QRegularExpression line(QStringLiteral("条目“([^”]*)”第(\\d+)行（([^）]*)）"));
  QString out;
  // End of the part of the text already copied to the output.
  qsizetype at = 0;
  for (auto it = line.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    out += text.mid(at, match.capturedStart() - at);
    // One arg() call with three values fills the markers together, so a %2 inside an entry name is
    // left alone.
    out += zt("条目“%1”第%2行（%3）").arg(match.captured(1), match.captured(2), match.captured(3));
    at = match.capturedEnd();
  }
  // The rest after the last match; a capture naming no line, such as a host name, is copied whole
  // here.
  out += text.mid(at);
  // Done last, so it also reaches the separators copied from between two matches.
  out.replace(QStringLiteral("、"), QString::fromUtf8(language.listSeparator));
  return out;
}

}  // namespace

QString adviceText(const QString& chinese) {
  for (const Row& row : rows()) {
    const auto match = row.pattern.match(chinese);
    if (!match.hasMatch()) continue;
    QString words = zt(row.words);
    // Capture 0 is the whole sentence, so counting starts at 1; a row without captures skips the
    // loop.
    for (int i = 1; i <= match.lastCapturedIndex(); ++i)
      words = words.arg(pieces(match.captured(i)));
    return words;
  }
  return chinese;
}

}  // namespace zun::ui
