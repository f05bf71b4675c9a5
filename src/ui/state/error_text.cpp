/*
 * Translates error texts by their wording: the phrases to find are the Chinese strings the errors
 * carry, so one that is worded differently here is not recognised and stays in Chinese. An error
 * is first compared with the openings, of which at most one is put in English, and then searched
 * for the phrases that may stand further inside. Text that matches neither table passes through as
 * it came. Apart from the error itself, the result depends only on the current interface language.
 */
#include "ui/state/error_text.h"

#include <array>
#include <utility>

#include "ui/state/i18n.h"

namespace zun::ui {
namespace {

// The command layer's fixed phrases that open an error, each with its English wording.
constexpr std::array<std::pair<const char*, const char*>, 47> kOpenings{{
    {"备份无法读取的data.json失败: ", "Could not keep a copy of the unreadable data.json: "},
    {"无法读取data.json，未写入hosts文件: ",
     "Could not read data.json, so the hosts file was not written: "},
    {"无法读取data.json: ", "Could not read data.json: "},
    {"写入配置失败: ", "Could not write the settings: "},
    {"读取备份目录失败: ", "Could not read the backup folder: "},
    {"无效的备份名称: ", "Not a backup name: "},
    {"读取备份文件失败: ", "Could not read the backup: "},
    {"读取导入文件失败: ", "Could not read the file to import: "},
    {"导入文件的data不是条目列表", "The import file's data is not a list of entries"},
    {"导入文件只有设置，没有条目", "The import file holds settings only, no entries"},
    {"导入文件不是ZUN的导出，也不是条目列表",
     "The import file is neither a ZUN export nor a list of entries"},
    {"导入文件的条目超过", "The import file holds more entries than "},
    {"导入文件的条目没有文本成员", "The import file's entries have no text members"},
    {"导入的路径是目录: ", "The path to import is a folder: "},
    {"导入的路径不是普通文件: ", "The path to import is not a regular file: "},
    {"导入文件不是UTF-8文本: ", "The import file is not UTF-8 text: "},
    {"导入文件不是有效的JSON: ", "The import file is not valid JSON: "},
    {"导入文件不是有效的YAML: ", "The import file is not valid YAML: "},
    {"不支持的导入方式: ", "Unknown way to import: "},
    {"加密数据格式错误", "The saved password is damaged"},
    {"密码错误", "Wrong password"},
    {"密码验证失败: ", "The password was not accepted: "},
    {"权限验证失败: ", "The password was not accepted: "},
    {"密码不能为空", "The password must not be empty"},
    {"解析JSON失败: ", "Could not read the JSON: "},
    {"序列化JSON失败: ", "Could not write the JSON: "},
    {"序列化YAML失败: ", "Could not write the YAML: "},
    {"启动命令失败: ", "Could not start the command: "},
    {"写入密码失败: ", "Could not pass on the password: "},
    {"等待命令执行失败: ", "Could not wait for the command: "},
    {"读取文件失败: ", "Could not read the file: "},
    {"读取hosts文件失败: ", "Could not read the hosts file: "},
    {"创建临时文件失败: ", "Could not make a temporary file: "},
    {"解析文件内容失败: ", "Could not read the file's text: "},
    {"无法加载", "Could not load "},
    {"创建目录失败: ", "Could not make the folder: "},
    {"不能导出到ZUN自己的文件: ", "Cannot export to one of ZUN's own files: "},
    {"不支持的导出格式: ", "Unknown export format: "},
    {"写入文件失败: ", "Could not write the file: "},
    {"状态只能是 on 或 off: ", "The status must be on or off: "},
    {"未找到ID为 ", "No entry has the ID "},
    {"记录hosts文件写入失败: ", "Could not record the write of the hosts file: "},
    {"任务执行失败: ", "The task failed: "},
    {"未知命令: ", "Unknown command: "},
    {"获取期间条目的网址已更改，结果未保存",
     "The entry's URL changed during the fetch; the result was not saved"},
    {"服务器返回HTTP状态 ", "The server answered with HTTP status "},
    {"重定向到不允许的网址 ", "Redirected to a URL that is not allowed: "},
}};

// Fixed phrases inside an error, after what it opens with.
constexpr std::array<std::pair<const char*, const char*>, 3> kInside{{
    {" - 路径: ", " - path: "},
    {" 的数据", ""},
    {"，错误输出: ", ", error output: "},
}};

}  // namespace

// The language is read at each call, so a text made before a language switch keeps its old wording
// until it is made again.
QString shownError(const QString& error) {
  // Chinese is the language of the phrases themselves.
  if (*interfaceLanguage().qm == 0) return error;
  QString shown = error;
  // The first opening that fits wins. If one opening is ever the beginning of another, the longer
  // one has to stand first in the table, or it is never reached.
  for (const auto& [chinese, english] : kOpenings) {
    const QString opening = QString::fromUtf8(chinese);
    if (!shown.startsWith(opening)) continue;
    // Both sizes count QString characters, not UTF-8 bytes: "写入文件失败: /tmp/a" loses its first 8
    // characters and becomes "Could not write the file: /tmp/a".
    shown = QString::fromUtf8(english) + shown.mid(opening.size());
    break;
  }
  // Runs whether or not an opening matched. With both tables "未找到ID为 7 的数据" becomes "No entry has
  // the ID 7": the opening is translated, and the tail is dropped because the English sentence has
  // no use for it.
  for (const auto& [chinese, english] : kInside) {
    shown.replace(QString::fromUtf8(chinese), QString::fromUtf8(english));
  }
  return shown;
}

}  // namespace zun::ui
