/*
 * Explains a name's lookup by setting what the stored entries should give against what the system
 * answers now. explain_name brings the name into lookup form, sorts each entry line that maps it
 * into effective, shadowed, switched off or ignored, and then compares the composed text with the
 * hosts file and the expected addresses with a live lookup. Each finding adds an advice text, and
 * their order is part of the answer. resolve_name runs that lookup on a separate thread so that a
 * slow resolver cannot hold the caller beyond its bound.
 */
#include "name_explain.h"

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "address_order.h"
#include "entry_store.h"
#include "file_io.h"
#include "hosts_check.h"
#include "hosts_text.h"
#include "idna.h"
#include "resolver_rules.h"
#include "system_hosts.h"

namespace zun {
namespace {

constexpr std::size_t kMaxName = 253;
constexpr auto kResolveBound = std::chrono::seconds(2);

// The name as lookups send it, or the reason it is no name.
Result<std::string> lookup_form(std::string_view name) {
  if (name.empty()) return fail("名称不能为空");
  // The length is tested here and again after the conversion, because the ASCII form of a name can
  // be longer than the name itself.
  if (name.size() > kMaxName) return fail("名称过长：最多253个字符");
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to non-ASCII characters and are left for idna_to_ascii to judge.
    const bool allowed = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!allowed) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      // A control character would be invisible in the message, so a tab is shown as \x09, while a
      // space or a slash is shown as itself.
      const std::string shown = u < 0x20 || u == 0x7F ? std::string(hex) : std::string(1, c);

      return fail("名称中有名称不能含有的字符：“" + shown + "”");
    }
  }
  auto ascii = idna_to_ascii(name);
  if (!ascii || ascii->empty() || ascii->size() > kMaxName) {
    return fail("“" + std::string(name) + "”不是有效的名称");
  }
  return *ascii;
}

struct Entry {
  std::string id;
  std::string name;
  std::string content;
  bool enabled = false;
};

// A missing member and one that is not a string both read as empty, so an entry without a proper
// "status" counts as switched off.
std::string text_member(const Json& element, const char* key) {
  const auto it = element.find(key);
  return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool process_running(const std::vector<std::string>& comms, std::string_view comm) {
  return std::find(comms.begin(), comms.end(), comm) != comms.end();
}

// The command names of the running processes.
std::vector<std::string> running_commands() {
  std::vector<std::string> comms;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return comms;
  while (const dirent* item = ::readdir(proc)) {
    const std::string_view pid = item->d_name;
    // Only the directories of /proc whose names are all digits are processes.
    if (pid.empty() ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    auto comm = read_file_bytes("/proc/" + std::string(pid) + "/comm");
    // A process can end between the listing and this read, so a failed read skips that one and the
    // rest still count.
    if (!comm) continue;
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    comms.push_back(std::move(*comm));
  }
  ::closedir(proc);
  return comms;
}

// Whether nscd caches host names: "enable-cache hosts yes" in its configuration.
bool nscd_caches_hosts() {
  const auto text = read_file_bytes("/etc/nscd.conf");
  if (!text) return false;
  // Caching counts as off until a line turns it on, and an unreadable file gives the same answer.
  bool on = false;
  std::size_t pos = 0;
  while (pos < text->size()) {
    std::size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    // The comment is cut before the words are split, so "enable-cache hosts yes # note" still
    // gives three words and a commented-out line gives none.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.size() >= 3 && words[0] == "enable-cache" && words[1] == "hosts") {
      // There is no early exit: of several such lines, the last one decides.
      on = words[2] == "yes";
    }
  }
  return on;
}

OrderedJson caches_found() {
  const auto comms = running_commands();
  OrderedJson caches = OrderedJson::array();
  // nscd can run without caching hosts, and then clearing it would change nothing, so both
  // conditions are needed.
  if (process_running(comms, "nscd") && nscd_caches_hosts()) {
    caches.push_back({{"name", "nscd"}, {"command", "nscd -i hosts"}});
  }
  // The kernel keeps 15 characters of a command's name.
  if (process_running(comms, "systemd-resolve")) {
    caches.push_back({{"name", "systemd-resolved"}, {"command", "resolvectl flush-caches"}});
  }
  if (process_running(comms, "dnsmasq")) {
    caches.push_back({{"name", "dnsmasq"}, {"command", "pkill -HUP -x dnsmasq"}});
  }
  return caches;
}

std::string joined(const std::vector<std::string>& items, std::string_view between) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += between;
    out += item;
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> resolve_name(std::string_view name,
                                              std::chrono::milliseconds bound) {
  // Owned jointly by the caller and the lookup thread. When the caller stops waiting, the thread
  // still has valid memory to write its late answer to.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Result<std::vector<std::string>> answer = fail("");
  };
  auto shared = std::make_shared<Shared>();
  // On a thread of its own that may outlive the wait: getaddrinfo cannot be stopped.
  std::thread([shared, host = std::string(name)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With one socket type fixed, getaddrinfo does not repeat each address for stream, datagram
    // and raw sockets.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    Result<std::vector<std::string>> answer = std::vector<std::string>{};
    if (status != 0) {
      answer = fail(::gai_strerror(status));
    } else {
      for (const addrinfo* i = list; i != nullptr; i = i->ai_next) {
        char text[NI_MAXHOST] = {};
        // Addresses are turned into numeric text without a reverse lookup. Repeats are dropped and
        // the order of the first appearances stays, which explain_name relies on when it compares
        // lists.
        if (::getnameinfo(i->ai_addr, i->ai_addrlen, text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0 &&
            std::find(answer->begin(), answer->end(), text) == answer->end()) {
          answer->push_back(text);
        }
      }
      ::freeaddrinfo(list);
    }
    const std::lock_guard lock(shared->mutex);
    shared->answer = std::move(answer);
    shared->finished = true;
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  // The predicate covers an answer that arrived before the wait began, as well as wakeups without
  // one.
  if (!shared->done.wait_for(lock, bound, [&] { return shared->finished; })) {
    // The message gives whole seconds: a bound of 2000 ms reads as 2.
    return fail("查询超时（" + std::to_string(bound.count() / 1000) + "秒）");
  }
  return shared->answer;
}

Result<OrderedJson> explain_name(const Context& context, std::string_view asked) {
  const auto name = lookup_form(asked);
  if (!name) return fail(name.error());
  const auto store = load_entry_list(context);
  if (!store) return fail(store.error());
  std::vector<Entry> entries;
  for (const auto& element : store->entries) {
    if (!element.is_object()) continue;
    entries.push_back({text_member(element, "id"), text_member(element, "name"),
                       text_member(element, "content"), text_member(element, "status") == "on"});
  }
  const ResolverRules rules = read_resolver_rules(context.host_conf_path);
  const HostsSources sources = read_nsswitch_hosts(context.nsswitch_path);

  OrderedJson lines = OrderedJson::array();
  std::vector<std::string> found;  // the effective addresses in file order
  std::vector<std::string> advice;
  std::vector<std::string> shadowed;
  std::vector<std::string> off;
  // Points into entries, which must not grow or be reordered from here on.
  const Entry* winner = nullptr;
  for (const auto& entry : entries) {
    for (const auto& line : lines_naming(entry.content, *name)) {
      OrderedJson item = {{"entry", entry.id},
                          {"entryName", entry.name},
                          {"line", line.line},
                          {"address", line.address},
                          {"enabled", entry.enabled}};
      const std::string where = "条目“" + entry.name + "”第" + std::to_string(line.line) + "行";
      if (line.zone) {
        item["ignored"] = "zone";
        advice.push_back(where + "的地址" + line.address +
                         "带有网络接口名，查询时忽略此行：去掉“%”及其后的部分");
      } else if (line.unicode_form) {
        item["ignored"] = "idn";
        advice.push_back(where + "写的不是ASCII形式：程序查询的是" + *name + "，请改写为" + *name);
      } else if (!entry.enabled) {
        off.push_back("“" + entry.name + "”");
      } else if (found.empty() || rules.multi) {
        if (found.empty()) winner = &entry;
        if (std::find(found.begin(), found.end(), line.address) == found.end()) {
          found.push_back(line.address);
        }
      } else if (line.address != found.front()) {
        shadowed.push_back(where + "（" + line.address + "）");
      }
      // Reached from each branch, so ignored and switched-off lines are listed too.
      lines.push_back(std::move(item));
    }
  }
  std::vector<std::string> effective = order_like_getaddrinfo(found);

  // The hosts file holds the composed text once it was written.
  const std::string composed = compose_hosts_text_from(store->entries);
  const auto on_disk = read_file_bytes(context.hosts_path);
  std::vector<std::string> before_advice;
  // A hosts file that cannot be read counts as different from the composed text.
  if (!on_disk || *on_disk != composed) {
    before_advice.push_back(
        "hosts文件还不是ZUN现在组成的内容：保存或切换一次条目，写入hosts文件后再试");
  }
  if (!sources.consults_files()) {
    before_advice.push_back("/etc/nsswitch.conf的hosts行（" + sources.line +
                            "）没有files：系统不读hosts文件，在hosts行中加上files");
  }
  // Switched-off entries matter only while nothing is effective. If the name has lines but all of
  // them are ignored, neither branch applies, and the advice gathered in the loop explains it.
  if (found.empty() && !off.empty()) {
    before_advice.push_back("映射此名称的条目" + joined(off, "、") + "已关闭：打开它");
  } else if (lines.empty()) {
    before_advice.push_back("没有条目映射" + *name + "：在条目中加一行“地址 " + *name + "”");
  }
  if (!shadowed.empty() && winner != nullptr) {
    // winner is set together with the first address in found, so front() exists here.
    before_advice.push_back("前面的条目“" + winner->name + "”把" + *name + "指向" + found.front() +
                            "，它生效；" + joined(shadowed, "、") +
                            "不起作用：系统使用hosts文件中第一个匹配的行");
  }
  if (rules.multi && found.size() > 1) {
    before_advice.push_back("/etc/host.conf中设置了multi on：查询返回全部" +
                            std::to_string(found.size()) + "个地址，程序多半使用第一个（" +
                            effective.front() + "）；只保留想要的那一行");
  }
  // This can hold the caller for up to kResolveBound. A failed lookup does not end the
  // explanation: its error becomes part of the answer.
  const auto resolved = resolve_name(*name, kResolveBound);
  // Sources ahead of files are blamed only when the live answer differs from the expected one. The
  // lists are compared in order, so the same addresses in another sequence count as different, and
  // so does a failed lookup.
  if (sources.consults_files() && !sources.before_files().empty() && !effective.empty() &&
      (!resolved || *resolved != effective)) {
    before_advice.push_back("/etc/nsswitch.conf的hosts行中files排在" +
                            joined(sources.before_files(), "、") +
                            "之后：它们先回答时系统不读hosts文件，把files移到最前");
  }
  // Causes that concern the whole lookup go ahead of the remarks on single lines. Caches and the
  // browser come last, as they matter once the rest is right.
  advice.insert(advice.begin(), before_advice.begin(), before_advice.end());
  OrderedJson caches = caches_found();
  for (const auto& cache : caches) {
    advice.push_back(cache["name"].get<std::string>() + "可能还缓存着旧的结果：运行 " +
                     cache["command"].get<std::string>() + " 清除");
  }
  advice.push_back(
      "浏览器有自己的DNS缓存，还可能使用自己的DNS over HTTPS（安全DNS）而不读hosts文件："
      "清除浏览器的主机缓存，或关闭它的安全DNS");

  OrderedJson answer = OrderedJson::object();
  answer["name"] = *name;
  answer["lines"] = std::move(lines);
  answer["effective"] = effective;
  if (resolved) {
    answer["resolved"] = *resolved;
  } else {
    answer["resolved"] = {{"error", resolved.error()}};
  }
  OrderedJson before = OrderedJson::array();
  for (const auto& source : sources.before_files()) before.push_back(source);
  answer["hostsConsulted"] = {{"files", sources.consults_files()},
                              {"before", std::move(before)},
                              {"nsswitch", sources.line}};
  answer["caches"] = std::move(caches);
  answer["advice"] = advice;
  return answer;
}

}  // namespace zun
