/*
 * Refreshes entries whose text comes from a URL and stores the results. refresh_remote picks the
 * targets under the folder lock, releases it, and has up to four threads run refresh_one, which
 * fetches through libcurl and then saves through change_entry. As the list may change during a
 * fetch, refresh_one compares the URL again before it stores anything. The threads share a counter
 * that hands out targets, and each writes only the answer slots it drew. A failed fetch becomes
 * part of that entry's answer, while an exception is rethrown after the threads have joined.
 */
#include "remote_entries.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "curl_library.h"
#include "entry_changes.h"
#include "entry_store.h"
#include "file_io.h"
#include "folder_lock.h"
#include "hosts_check.h"
#include "hosts_text.h"
#include "settings_store.h"
#include "utf8.h"

namespace zun {
namespace {

// How many entries a refresh fetches at once.
constexpr std::size_t kParallelFetches = 4;

// Folds ASCII letters only, whatever the locale.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text is folded, so the prefix must be given in lower case.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// The result is a view into the same storage and lives no longer than it. Text that is all blank
// gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t start = text.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlank) - start + 1);
}

// Null stands for a missing member, a member that is not a string, or an entry that is not an
// object. The pointer leads into the entry itself, so it must not be used after that member is
// replaced or erased.
const std::string* text_member(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// All seven fields must be read and the last must be 'Z'. A numeric offset, or a fraction as in
// "12:00:05.5Z", puts another character there and is refused. Second 60 is let through for leap
// seconds and carries into the next minute.
std::optional<std::chrono::sys_seconds> parse_rfc3339_utc(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char zone = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &zone) !=
          7 ||
      zone != 'Z' || h > 23 || mi > 59 || s > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(mo),
                                         std::chrono::day(d)};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(h) + std::chrono::minutes(mi) +
         std::chrono::seconds(s);
}

// Whole mebibytes only are shortened: 5242880 gives "5 MiB", while 5242881 is written out in
// bytes, so the limit shown is exact.
std::string size_text(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " 字节";
}

// Whole seconds are shown as such, so 30000 ms reads as 30 seconds, but 1500 ms stays in
// milliseconds.
std::string duration_text(std::chrono::milliseconds timeout) {
  if (timeout.count() % 1000 == 0) return std::to_string(timeout.count() / 1000) + "秒";
  return std::to_string(timeout.count()) + "毫秒";
}

// The URL schemes a remote entry may name; redirects lead only to the first two.
bool allowed_scheme(std::string_view url) {
  return starts_with_folded(url, "http://") || starts_with_folded(url, "https://") ||
         starts_with_folded(url, "file://");
}

// The start of an HTML (or any markup) page: '<' and then a letter, '!' or '?', after an optional
// byte order mark and blank space. A hosts list starts with an address or a comment.
bool looks_like_markup(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // Only the first 1024 bytes are looked at, which is enough for the opening tag and keeps a large
  // body cheap to test.
  body = trimmed(body.substr(0, 1024));
  if (body.size() < 2 || body[0] != '<') return false;
  const char next = lower(body[1]);
  return (next >= 'a' && next <= 'z') || next == '!' || next == '?';
}

// A prefix test, because parameters may follow the type, as in "text/html; charset=utf-8".
bool html_content_type(std::string_view type) {
  type = trimmed(type);
  return starts_with_folded(type, "text/html") || starts_with_folded(type, "application/xhtml");
}

// A NUL byte is valid UTF-8, so it needs a test of its own.
bool is_text(std::string_view body) {
  return std::memchr(body.data(), '\0', body.size()) == nullptr && is_valid_utf8(body);
}

// Every CR LF and lone CR becomes a LF, moving the runs between them in one step each.
std::string with_lf_line_ends(std::string&& text) {
  char* const data = text.data();
  const std::size_t size = text.size();
  const void* found = std::memchr(data, '\r', size);
  if (found == nullptr) return std::move(text);
  std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
  // The text is rewritten in place, as the write position never passes the read position. For a,
  // CR, LF, b, CR, c, the first pass writes a LF at 1 and moves b from 3 to 2; the second writes a
  // LF at 3 and moves c from 5 to 4, leaving 5 bytes of 6.
  std::size_t out = at;
  while (at < size) {
    data[out++] = '\n';  // text[at] is a CR
    at += at + 1 < size && data[at + 1] == '\n' ? 2 : 1;
    const void* next = std::memchr(data + at, '\r', size - at);
    const std::size_t end =
        next != nullptr ? static_cast<std::size_t>(static_cast<const char*>(next) - data) : size;
    // The runs may overlap, which memmove allows and memcpy does not.
    std::memmove(data + out, data + at, end - at);
    out += end - at;
    at = end;
  }
  text.resize(out);
  return std::move(text);
}

// What one transfer gathers through libcurl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  std::size_t max_bytes = 0;
  // Tells a stop made by on_body from other write errors, which libcurl reports with the same
  // code.
  bool over_cap = false;
  std::string body;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::string location;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Checked before appending, so the body never grows past max_bytes.
  if (transfer.body.size() + bytes > transfer.max_bytes) {
    transfer.over_cap = true;
    return 0;  // stops the transfer
  }
  // Room is taken once, with the first piece. The announced length is only the server's word, so
  // the reservation is bounded by the cap.
  if (transfer.body.empty()) {
    curl_off_t length = -1;
    if ((*curl_library())
                ->easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
            CURLE_OK &&
        length > 0) {
      transfer.body.reserve(std::min(static_cast<std::size_t>(length), transfer.max_bytes));
    }
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// libcurl calls this once for each complete header line, including those of redirect answers on
// the way to the final one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {  // a new answer (after a redirect): its own validators only
    transfer.etag.reset();
    transfer.last_modified.reset();
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    const std::string_view name = line.substr(0, colon);
    const std::string value(trimmed(line.substr(colon + 1)));
    // The length test turns the prefix test into a whole-name match that ignores case.
    if (name.size() == 4 && starts_with_folded(name, "etag")) transfer.etag = value;
    if (name.size() == 13 && starts_with_folded(name, "last-modified")) {
      transfer.last_modified = value;
    }
    // Not cleared by a new status line, so it still names the last redirect when fetch has to
    // report one that was refused.
    if (name.size() == 8 && starts_with_folded(name, "location")) transfer.location = value;
  }
  return size * count;
}

// An entry as it stood when the refresh chose it.
struct Target {
  std::string id;
  std::string url;
  std::string etag;
  std::string last_modified;
  // Without a stored text, a "not modified" answer would leave the entry with nothing, so fetch
  // then asks unconditionally.
  bool has_content = false;
};

struct Fetched {
  // True once there was an answer, even a useless one. refresh_one renews lastRefresh only then,
  // so a timeout or a failed connection does not restart the waiting time.
  bool answered = false;
  std::optional<std::string> error;
  bool not_modified = false;
  std::string text;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
};

// The local path a file URL names, as libcurl reads it; nothing when it cannot tell.
std::optional<std::string> file_url_path(const std::string& url) {
  const Result<const CurlLibrary*> library = curl_library();
  if (!library) return std::nullopt;
  const CurlLibrary& api = **library;
  const std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(api.url(), api.url_cleanup);
  if (!parsed || api.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* path = nullptr;
  if (api.url_get(parsed.get(), CURLUPART_PATH, &path, CURLU_URLDECODE) != CURLUE_OK) {
    return std::nullopt;
  }
  // The path was allocated by libcurl, so it is copied and then given back through libcurl's own
  // free.
  std::string text = path;
  api.free(path);
  return text;
}

Fetched fetch(const Target& target, const FetchLimits& limits) {
  Fetched fetched;
  // Moves the whole result out, with fields such as answered that were set before. Use it only in
  // a return statement.
  auto refuse = [&](const std::string& why) -> Fetched {
    fetched.error = "获取 " + target.url + " 失败: " + why;
    return std::move(fetched);
  };
  if (!allowed_scheme(target.url)) return refuse("只支持http、https和file网址");
  const bool http = !starts_with_folded(target.url, "file://");
  // A FIFO, a device or a socket could block the reader for good, or never end.
  if (!http) {
    if (const auto path = file_url_path(target.url)) {
      if (const auto kind = special_file_kind(*path)) return refuse(special_file_text(*kind));
    }
  }

  const Result<const CurlLibrary*> library = curl_library();
  if (!library) return refuse(library.error());
  const CurlLibrary& api = **library;
  const std::unique_ptr<CURL, void (*)(CURL*)> handle(api.easy_init(), api.easy_cleanup);
  if (!handle) return refuse("无法初始化libcurl");
  CURL* curl = handle.get();
  Transfer transfer{curl, limits.max_bytes, false, {}, {}, {}, {}};
  char error_buffer[CURL_ERROR_SIZE] = {};

  // Validators are sent only while there is a text that "not modified" would keep.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, api.slist_free_all);
  // slist_append returns the head of the grown list, or null with the old list untouched. The old
  // pointer is therefore released, not freed, before the new head is taken; if appending fails,
  // the request goes out without that header.
  auto add_header = [&](const std::string& line) {
    if (curl_slist* added = api.slist_append(headers.get(), line.c_str())) {
      (void)headers.release();
      headers.reset(added);
    }
  };
  const bool conditional =
      http && target.has_content && (!target.etag.empty() || !target.last_modified.empty());
  if (conditional && !target.etag.empty()) add_header("If-None-Match: " + target.etag);
  if (conditional && !target.last_modified.empty()) {
    add_header("If-Modified-Since: " + target.last_modified);
  }

  api.easy_setopt(curl, CURLOPT_URL, target.url.c_str());
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // Narrower than the list above, so that a web server cannot redirect the fetch to a local file.
  api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // The limit covers the whole transfer, from name lookup to the last byte.
  api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
  // Keeps libcurl from using signals for timeouts, which would not work with several fetching
  // threads.
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);  // fewer, larger pieces
  // Refuses a body whose announced size is too large before it is read. on_body covers sizes that
  // are not known beforehand.
  api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  api.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  api.easy_setopt(curl, CURLOPT_USERAGENT, "ZUN");
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  api.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  if (headers) api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = api.easy_perform(curl);
  // Stays 0 when no response code was received, as with a file URL, so the tests below must let 0
  // through.
  long status = 0;
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const char* content_type = nullptr;
  api.easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);

  const bool error_status = status >= 400 || (status != 0 && status < 200);
  // The status goes before the size: a 404 whose page overran the cap in on_body is reported as
  // HTTP 404, not as too large.
  if (error_status && (code == CURLE_OK || transfer.over_cap)) {
    fetched.answered = true;
    return refuse("服务器返回HTTP状态 " + std::to_string(status));
  }
  if (transfer.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
    fetched.answered = true;
    return refuse("内容超过 " + size_text(limits.max_bytes));
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return refuse("超过" + duration_text(limits.timeout) + "没有完成");
  }
  if (code == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status < 400) {
    // A redirect that leads to a refused protocol is the server's answer too.
    fetched.answered = true;
    return refuse("重定向到不允许的网址 " + transfer.location);
  }
  if (code != CURLE_OK) {
    // The buffer usually says more than the code's general text, but libcurl may leave it empty.
    return refuse(error_buffer[0] != '\0' ? std::string(error_buffer)
                                          : std::string(api.easy_strerror(code)));
  }
  fetched.answered = true;
  // For a file URL both stay empty, and refresh_one then removes any validators the entry still
  // has.
  if (http) {
    fetched.etag = std::move(transfer.etag);
    fetched.last_modified = std::move(transfer.last_modified);
  }
  if (status == 304) {
    // No validators were sent, so there is no kept text that this answer could refer to.
    if (!conditional) return refuse("服务器返回HTTP状态 304");
    fetched.not_modified = true;
    return fetched;
  }
  // Catches redirect answers that libcurl did not follow, such as one without a Location.
  if (status >= 300) return refuse("服务器返回HTTP状态 " + std::to_string(status));
  // A byte-order mark is no part of the first line.
  if (transfer.body.starts_with("\xEF\xBB\xBF")) transfer.body.erase(0, 3);
  // From here on the body itself is judged. A refusal reaches refresh_one as an error, which
  // leaves the stored content as it was.
  if (trimmed(transfer.body).empty()) return refuse("内容为空");
  if ((content_type != nullptr && html_content_type(content_type)) ||
      looks_like_markup(transfer.body)) {
    return refuse("内容是HTML网页，不是hosts列表");
  }
  if (!is_text(transfer.body)) return refuse("内容不是文本");
  // Line ends are unified before refresh_one compares the texts, so a server that merely switches
  // between CR LF and LF causes no update.
  fetched.text = with_lf_line_ends(std::move(transfer.body));
  if (!maps_any_name(fetched.text)) return refuse("没有一行把地址映射到主机名，不是hosts列表");
  return fetched;
}

// Sets a text member, telling whether it changed; nullopt removes it.
bool set_member(Json& entry, const char* key, const std::optional<std::string>& value) {
  const auto it = entry.find(key);
  if (!value) {
    if (it == entry.end()) return false;
    entry.erase(it);
    return true;
  }
  // A member that is not a string never counts as equal; it is overwritten and reported as
  // changed.
  if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == *value) {
    return false;
  }
  entry[key] = *value;
  return true;
}

OrderedJson refresh_one(const Context& context, const Target& target, const FetchLimits& limits,
                        bool remove_duplicates) {
  Fetched fetched = fetch(target, limits);
  if (remove_duplicates && !fetched.error && !fetched.not_modified) {
    // Done before the comparison with the stored content. Otherwise a list with duplicates would
    // differ from its cleaned copy at every refresh and be saved again.
    fetched.text = remove_duplicate_lines_in_text(fetched.text);
  }
  const std::string stamp = rfc3339_utc(context.clock());

  OrderedJson answer = {{"id", target.id}};
  std::string outcome = fetched.error ? "failed" : "unchanged";
  bool url_changed = false;
  // The callback reports through its return value whether to save, and through outcome and
  // url_changed what happened. The text was fetched beforehand, so only the update itself runs in
  // here.
  const auto stored = change_entry(context, target.id, [&](Json& entry) {
    const std::string* url = text_member(entry, "url");
    // A missing URL is compared as an empty string, the same way choose_targets recorded it.
    if ((url != nullptr ? *url : std::string()) != target.url) {
      url_changed = true;
      return EntryUpdate::Nothing;
    }
    bool changed = false;
    if (fetched.answered) changed |= set_member(entry, "lastRefresh", stamp);
    // Success stores an empty string here and does not remove the member. The |= form matters:
    // with || a later set_member would be skipped once something had changed.
    changed |= set_member(entry, "lastError", fetched.error.value_or(""));
    // After a failure the old content and validators stay, so the next request can still be
    // conditional.
    if (fetched.error) return changed ? EntryUpdate::Save : EntryUpdate::Nothing;
    if (fetched.not_modified) {
      // A 304 may carry fresh validators; those it leaves out stay as they were.
      if (fetched.etag) changed |= set_member(entry, "etag", fetched.etag);
      if (fetched.last_modified)
        changed |= set_member(entry, "lastModified", fetched.last_modified);
      return changed ? EntryUpdate::Save : EntryUpdate::Nothing;
    }
    // With a full answer, a validator the server left out is removed. An old one kept beside the
    // new text could later draw a 304 for a version that is no longer stored.
    changed |= set_member(entry, "etag", fetched.etag);
    changed |= set_member(entry, "lastModified", fetched.last_modified);
    const std::string* content = text_member(entry, "content");
    if (content != nullptr && *content == fetched.text) {
      return changed ? EntryUpdate::Save : EntryUpdate::Nothing;
    }
    entry["content"] = std::move(fetched.text);
    outcome = "updated";
    const std::string* status = text_member(entry, "status");
    // Only an entry that is switched on asks for its new text to be applied as well as saved.
    return status != nullptr && *status == "on" ? EntryUpdate::SaveAndApply : EntryUpdate::Save;
  });

  // A failed store, a vanished entry or a changed URL replaces the fetch's own error, since in
  // those cases nothing was stored.
  std::optional<std::string> error = fetched.error;
  if (!stored) {
    error = stored.error();
  } else if (!stored->found) {
    error = "未找到ID为 " + target.id + " 的数据";
  } else if (url_changed) {
    error = "获取期间条目的网址已更改，结果未保存";
  }
  if (error) {
    answer["outcome"] = "failed";
    answer["error"] = *error;
    return answer;
  }
  answer["outcome"] = outcome;
  // The entry itself was saved, so a failure to apply it is reported beside the outcome and does
  // not turn it into "failed".
  if (stored->hosts && !*stored->hosts) answer["hostsError"] = stored->hosts->error();
  return answer;
}

// The entries a refresh tries, in list order.
Result<std::vector<Target>> choose_targets(const Json& entries, const RefreshRequest& request,
                                           std::chrono::sys_seconds now) {
  std::vector<Target> targets;
  bool found = false;
  for (const auto& entry : entries) {
    const std::string* id = text_member(entry, "id");
    if (id == nullptr) continue;  // an entry without an id cannot be found again to store
    if (request.id) {
      if (*id != *request.id) continue;
      found = true;
      if (!is_remote_entry(entry)) return fail("ID为 " + *id + " 的条目没有网址，不是远程条目");
    } else if (!is_remote_entry(entry)) {
      continue;
    }
    // An entry asked for by id that is not yet due gives an empty list, not an error; force is
    // needed to fetch it early.
    if (request.force || is_remote_entry_due(entry, now)) {
      const std::string* url = text_member(entry, "url");
      const std::string* etag = text_member(entry, "etag");
      const std::string* last_modified = text_member(entry, "lastModified");
      const std::string* content = text_member(entry, "content");
      // Copies, so that targets stay valid after the list is handed on and the lock is released. A
      // URL that is not a string becomes empty, which fetch refuses for its scheme.
      targets.push_back({*id, url ? *url : std::string(), etag ? *etag : std::string(),
                         last_modified ? *last_modified : std::string(),
                         content != nullptr && !content->empty()});
    }
    if (request.id) break;
  }
  if (request.id && !found) return fail("未找到ID为 " + *request.id + " 的数据");
  return targets;
}

}  // namespace

bool is_remote_entry(const Json& entry) {
  // The key alone decides, whatever its value.
  return entry.is_object() && entry.contains("url");
}

// An entry without a readable lastRefresh is due at once. One that has it but no usable
// refreshSeconds is never due by itself. With a wait of one hour, a stamp of 10:00:00 makes the
// entry due from 11:00:00 on.
bool is_remote_entry_due(const Json& entry, std::chrono::sys_seconds now) {
  const std::string* stamp = text_member(entry, "lastRefresh");
  const auto last = stamp != nullptr ? parse_rfc3339_utc(*stamp) : std::nullopt;
  if (!last) return true;
  const auto interval = entry.find("refreshSeconds");
  const auto stored = interval == entry.end() ? std::nullopt : number_value(*interval);
  if (!stored) return false;
  const double seconds = *stored;
  // Written as a negation so that NaN is refused too.
  if (!(seconds >= 1)) return false;
  // Intervals from 1 up to the minimum are raised to it. The cap of 1e12 keeps the conversion to
  // an integer in range, even for infinity.
  const auto wait = std::chrono::seconds(seconds < kMinimumRefreshSeconds
                                             ? kMinimumRefreshSeconds
                                             : static_cast<long long>(std::min(seconds, 1e12)));
  // A stamp in the future (the clock was set back) does not hold the entry back.
  return *last > now || now - *last >= wait;
}

std::string rfc3339_utc(std::chrono::sys_seconds when) {
  // Rounds down, also before 1970, so the time of day is never negative. 90061 seconds gives day 1
  // and 01:01:01, hence "1970-01-02T01:01:01Z".
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(when - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

Result<OrderedJson> refresh_remote(const Context& context, const RefreshRequest& request,
                                   const FetchLimits& limits) {
  std::vector<Target> targets;
  {
    // Choosing takes the lock only to read the list, from the copy this process keeps when it is
    // still current; the list is kept again for the store step that follows each fetch.
    const FolderLock lock(entry_store_lock_folder(context));
    // Taken before the list is read, so the kept list is never filed under an identity newer than
    // its contents.
    const auto identity = identity_of_path(data_json_path(context));
    auto store = take_entry_list(context);
    if (!store) return fail(store.error());
    auto chosen = choose_targets(store->entries, request, context.clock());
    if (identity && !store->unread) {
      // The entries are moved away here, which is why the targets are chosen first. This also
      // happens when choosing failed, as the list itself is still good.
      keep_entry_list(context, *identity, std::move(store->entries));
    }
    if (!chosen) return fail(chosen.error());
    targets = std::move(*chosen);
  }

  const auto config = read_config(context);
  // When the settings cannot be read, the refresh goes on and keeps duplicates.
  const bool remove_duplicates = config && config->advanced.removeDuplicates;
  // Fetched side by side, a few at a time, so that servers that hang cost one timeout together;
  // each result is stored as its fetch ends, and answered in list order.
  std::vector<OrderedJson> answers(targets.size());
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      // fetch_add hands out each index once, so no two threads write the same slot and answers
      // needs no lock.
      for (std::size_t i; (i = next.fetch_add(1)) < targets.size();) {
        answers[i] = refresh_one(context, targets[i], limits, remove_duplicates);
      }
    } catch (...) {
      // Passed on to the caller, as a refresh on one thread would throw it.
      const std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      // Ends the hand-out: the other threads finish the fetch they are in and find no further
      // target. Only the first exception is kept.
      next = targets.size();
    }
  };
  // libcurl is loaded and set up once, before the fetchers start.
  (void)curl_library();
  {
    // The threads join at the end of this block, so failure and answers can be read below without
    // a lock.
    std::vector<std::jthread> fetchers;
    // Counts from 1 because the calling thread works too: ten targets start three threads, and one
    // target or none starts no thread.
    for (std::size_t n = 1; n < std::min(targets.size(), kParallelFetches); ++n) {
      fetchers.emplace_back(work);
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
  OrderedJson answer = OrderedJson::array();
  for (OrderedJson& one : answers) answer.push_back(std::move(one));
  return answer;
}

}  // namespace zun
