/*
 * Drives refresh_remote against loopback servers and local files, then reads data.json and the
 * hosts file back from disk to see what was really stored. The fixture pins the clock, seeds one
 * entry and hands over small fetch limits; each test supplies the answer to the fetch. A refresh
 * passes through fetching, checking and normalising the text, storing it, and rewriting the hosts
 * file if the entry is on. The tests pin down what each outcome, updated, unchanged or failed, may
 * change at these stages.
 */
#include "remote_entries.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "entry_changes.h"
#include "entry_store.h"
#include "gathering_server.h"
#include "loopback_server.h"
#include "settings_store.h"
#include "temp_home.h"

namespace zun {
namespace {

using test::HttpRequest;
using test::HttpResponse;
using test::LoopbackServer;
using namespace std::chrono_literals;

// The clock is fixed so that stamps can be compared exactly and due times worked out by hand;
// kNowText is the same instant as it is stored.
constexpr std::chrono::sys_seconds kNow{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} +
                                        12h + 48min + 6s};
constexpr const char* kNowText = "2026-12-16T12:48:06Z";
// Mixes CRLF with a lone CR. Each of them must become a single LF, which gives kListLf.
constexpr const char* kList = "# team hosts\r\n10.0.0.1 build.example\r10.0.0.2 wiki.example\r\n";
constexpr const char* kListLf = "# team hosts\n10.0.0.1 build.example\n10.0.0.2 wiki.example\n";
constexpr const char* kOld = "10.9.9.9 old.example";

// Gives each test its own home, a fixed time and a hosts file with known text, so that an unwanted
// write to that file shows up as a changed text.
class RemoteEntriesTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    context_.clock = [] { return kNow; };
    test::write_all(context_.hosts_path, "hosts before");
    // Nothing may leave this machine, whatever the environment says.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
      // The guards are kept in env_ so that the variables stay unset for the whole test and not
      // just for this loop.
      env_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
    }
  }

  // One remote entry, "r", with the given extra members; off unless told.
  void store_entry(const std::string& url, Json extra = Json::object()) const {
    // keepMe is a member the refresh has no use for; it is there to show that storing a result
    // leaves such members alone.
    Json entry = {{"id", "r"},  {"name", "team"},         {"content", kOld}, {"status", "off"},
                  {"url", url}, {"refreshSeconds", 3600}, {"keepMe", {1, 2}}};
    // Members in extra replace those of the same name, so {"status", "on"} turns the entry on
    // while the rest keeps its default.
    entry.update(extra);
    ASSERT_TRUE(save_data_json(context_, Json::array({entry})));
  }
  Json entry() const {
    // Reads the file afresh at each call, so the tests see what was stored and not a copy in
    // memory. An empty list gives a null value.
    const Json entries = Json::parse(test::read_all(data_json_path(context_)));
    return entries.empty() ? Json() : entries.at(0);
  }
  std::string hosts() const { return test::read_all(context_.hosts_path); }

  // By default it forces the entry "r", due or not. A failure is reported with EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  OrderedJson refresh(RefreshRequest request = {.id = "r", .force = true}) const {
    auto answer = refresh_remote(context_, request, limits_);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : OrderedJson();
  }

  FetchLimits limits_{.timeout = 5s, .max_bytes = std::size_t{1} << 20};
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

HttpResponse answer(int status, std::string body = {}, Headers headers = {}) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers = std::move(headers);
  return response;
}

HttpResponse ok(std::string body, Headers headers = {}) {
  return answer(200, std::move(body), std::move(headers));
}

// The same answer, changed by `change`.
template <class Change>
HttpResponse with(HttpResponse response, Change change) {
  change(response);
  return response;
}

TEST_F(RemoteEntriesTest, NewTextIsStoredWithLfLineEndsAndItsValidators) {
  LoopbackServer server([](const HttpRequest&) {
    return ok(kList, {{"ETag", "\"v1\""}, {"Last-Modified", "x"}});
  });
  // The earlier error is planted so that the test can see a successful refresh clear it.
  store_entry(server.url("/list"), {{"lastError", "earlier failure"}});

  EXPECT_EQ(refresh(), OrderedJson::parse(R"([{"id":"r","outcome":"updated"}])"));
  const Json stored = entry();
  EXPECT_EQ(stored["content"], kListLf);
  EXPECT_EQ(stored["etag"], "\"v1\"");
  EXPECT_EQ(stored["lastModified"], "x");
  EXPECT_EQ(stored["lastRefresh"], kNowText);
  EXPECT_EQ(stored["lastError"], "");
  EXPECT_EQ(stored["keepMe"], Json({1, 2}));
  EXPECT_EQ(stored["refreshSeconds"], 3600);
  EXPECT_EQ(hosts(), "hosts before") << "the entry is off";
}

TEST_F(RemoteEntriesTest, AnEntryThatIsOnRewritesTheHostsFile) {
  LoopbackServer server([](const HttpRequest&) { return ok(kList); });
  store_entry(server.url("/list"), {{"status", "on"}});
  EXPECT_EQ(refresh()[0]["outcome"], "updated");
  // With a single entry that is on, the composed hosts text is exactly that entry's content.
  EXPECT_EQ(hosts(), kListLf);
}

TEST_F(RemoteEntriesTest, TheDuplicateRemovalSettingAppliesAndTheSameListStaysUnchanged) {
  Config config = default_config(context_);
  config.advanced.removeDuplicates = true;
  ASSERT_TRUE(write_config(context_, config));
  LoopbackServer server(
      [](const HttpRequest&) { return ok("1.1.1.1 a\n1.1.1.1 a\n\n2.2.2.2 b\n"); });
  store_entry(server.url("/list"), {{"status", "on"}});
  EXPECT_EQ(refresh()[0]["outcome"], "updated");
  // The repeated line, the blank line and the final newline are all gone.
  EXPECT_EQ(entry()["content"], "1.1.1.1 a\n2.2.2.2 b");
  // The server sends the same raw list again. It differs from the stored text, so the comparison
  // has to be made after duplicates are removed; otherwise each refresh would count as an update
  // and overwrite this marker.
  test::write_all(context_.hosts_path, "untouched");
  EXPECT_EQ(refresh()[0]["outcome"], "unchanged");
  EXPECT_EQ(hosts(), "untouched");
}

// A conditional request the server answers with 304, or a 200 with the same text: the old text
// stays, nothing is written to the hosts file, and the attempt is still recorded.
TEST_F(RemoteEntriesTest, UnchangedListsWriteNoHostsFile) {
  struct Case {
    const char* name;
    Json validators;
    std::function<HttpResponse(const HttpRequest&)> serve;
  };
  const std::vector<Case> cases = {
      {"etag",
       {{"etag", "\"v1\""}},
       [](const HttpRequest& r) {
         // Without the stored validator in the request, the server sends a new text, and the
         // outcome would be "updated". The 304 therefore proves that the header was sent.
         return r.header("if-none-match") == "\"v1\"" ? answer(304) : ok("1.1.1.1 new");
       }},
      {"last-modified",
       {{"lastModified", "Tue, 15 Dec 2026 10:00:00 GMT"}},
       [](const HttpRequest& r) {
         return r.header("if-modified-since") == "Tue, 15 Dec 2026 10:00:00 GMT"
                    ? answer(304)
                    : ok("1.1.1.1 new");
       }},
      {"same text", Json::object(),
       [](const HttpRequest&) { return ok(std::string(kOld) + "\r\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.serve);
    Json extra = c.validators;
    extra["status"] = "on";
    // The stored text ends in LF while the "same text" server sends CRLF, so the two are equal
    // only once line ends are normalised.
    extra["content"] = std::string(kOld) + "\n";
    // An old stamp, so that the move to kNowText can be seen even though the content stays.
    extra["lastRefresh"] = "2026-01-01T00:00:00Z";
    store_entry(server.url("/list"), extra);
    EXPECT_EQ(refresh(), OrderedJson::parse(R"([{"id":"r","outcome":"unchanged"}])"));
    EXPECT_EQ(entry()["content"], std::string(kOld) + "\n");
    EXPECT_EQ(entry()["lastRefresh"], kNowText);
    // A 304 brings no validators in this test, so the stored ones have to survive for the next
    // conditional request.
    for (const auto& [key, value] : c.validators.items()) EXPECT_EQ(entry()[key], value);
    EXPECT_EQ(hosts(), "hosts before");
  }
}

// Answers that are not a hosts list: the old text stays, and the error names the URL and the
// reason. Only an attempt that got an answer moves lastRefresh; the others stay due.
TEST_F(RemoteEntriesTest, RefusedAnswersKeepTheOldText) {
  struct Case {
    const char* name;
    HttpResponse response;
    const char* reason;
    bool answered;
  };
  // With the 10 bytes of the mapping line in front this makes 3010 bytes, over the cap of 2048.
  // The mapping makes it a valid list otherwise, so only its size can get it refused.
  std::string big(3000, '#');
  big.insert(0, "1.1.1.1 a\n");
  // Most bodies hold a good mapping line, so that the status, type or transfer alone explains the
  // refusal. The binary body passes its length, 11, because a plain literal would end at the zero
  // byte.
  const std::vector<Case> cases = {
      {"404", answer(404, "1.1.1.1 a"), "HTTP状态 404", true},
      {"500", answer(500), "HTTP状态 500", true},
      {"html by type", ok("1.1.1.1 a", {{"Content-Type", "text/html; charset=utf-8"}}), "HTML",
       true},
      {"html by bytes", ok("\n  <!DOCTYPE html><p>Log in to the network</p>"), "HTML", true},
      {"empty", ok(""), "内容为空", true},
      {"blank", ok(" \r\n\n"), "内容为空", true},
      {"binary", ok(std::string("1.1.1.1 a\0b", 11)), "不是文本", true},
      {"invalid utf-8", ok("1.1.1.1 \xff\xfe"), "不是文本", true},
      {"no mapping", ok("just some words\nand more\n"), "没有一行", true},
      {"over the cap", ok(big), "内容超过 2048 字节", true},
      {"over the cap, no length", with(ok(big), [](auto& r) { r.no_length = true; }),
       "内容超过 2048 字节", true},
      {"slow", with(ok("1.1.1.1 a"), [](auto& r) { r.stall = true; }), "超过300毫秒没有完成",
       false},
      {"closed mid-body", with(ok("1.1.1.1 a\n2.2.2.2 b\n"), [](auto& r) { r.close_after = 5; }),
       "", false},
  };
  // A short timeout keeps the stalled answer from holding up the test, and 300 is the number its
  // error must name.
  limits_ = {.timeout = 300ms, .max_bytes = 2048};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](const HttpRequest&) { return c.response; });
    const std::string url = server.url("/list");
    store_entry(url, {{"status", "on"}, {"lastRefresh", "2026-01-01T00:00:00Z"}});
    const OrderedJson answer = refresh();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["outcome"], "failed");
    const std::string error = answer[0].value("error", "");
    EXPECT_NE(error.find(url), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(entry()["content"], kOld);
    // The text returned to the caller and the one kept in the entry are the same.
    EXPECT_EQ(entry()["lastError"], error);
    EXPECT_EQ(entry()["lastRefresh"], c.answered ? kNowText : "2026-01-01T00:00:00Z");
    EXPECT_EQ(hosts(), "hosts before");
  }
}

TEST_F(RemoteEntriesTest, AnEntryDeletedDuringTheFetchIsNotStoredAgain) {
  LoopbackServer server([&](const HttpRequest&) {
    // The fetch holds no lock: the delete goes through while the request waits for its answer.
    EXPECT_TRUE(delete_data_json_cmd(context_, "r"));
    return ok(kList);
  });
  store_entry(server.url("/list"), {{"status", "on"}});
  const OrderedJson answer = refresh();
  EXPECT_EQ(answer[0]["outcome"], "failed");
  EXPECT_EQ(answer[0]["error"], "未找到ID为 r 的数据");
  // An empty list shows that the fetched text did not bring the entry back.
  EXPECT_EQ(test::read_all(data_json_path(context_)), "[]");
}

TEST_F(RemoteEntriesTest, AnEntryWhoseUrlChangedDuringTheFetchKeepsItsNewUrl) {
  LoopbackServer server([&](const HttpRequest&) {
    // The edit starts from the stored entry and changes only the URL, so nothing else can explain
    // the failure. The text was fetched from the old URL and would be wrong under the new one, so
    // it is dropped.
    Json edited = entry();
    edited["url"] = "http://127.0.0.1:9/moved";
    EXPECT_TRUE(write_data_json(context_, edited));
    return ok(kList);
  });
  store_entry(server.url("/list"));
  EXPECT_EQ(refresh()[0]["outcome"], "failed");
  EXPECT_EQ(entry()["url"], "http://127.0.0.1:9/moved");
  EXPECT_EQ(entry()["content"], kOld);
}

TEST_F(RemoteEntriesTest, FileUrlsAreRead) {
  const std::string list = home_ + "/list.txt";
  test::write_all(list, kList);
  store_entry("file://" + list, {{"status", "on"}});
  EXPECT_EQ(refresh()[0]["outcome"], "updated");
  EXPECT_EQ(entry()["content"], kListLf);
  EXPECT_EQ(hosts(), kListLf);
  // The file still has its CR line ends, so this also shows that file text is normalised before it
  // is compared.
  EXPECT_EQ(refresh()[0]["outcome"], "unchanged");
}

// A byte-order mark before the first line is dropped, so that line maps its names and a list of
// one line is a list.
TEST_F(RemoteEntriesTest, AByteOrderMarkIsNotStored) {
  constexpr const char* kBom = "\xEF\xBB\xBF";
  LoopbackServer server([](const HttpRequest& r) {
    return ok(std::string(kBom) + (r.target == "/one" ? "10.0.0.1 build.example" : kList));
  });
  // The one-line list is the hard case: with the mark stuck to its only address no line would map
  // a name, and the whole list would be refused.
  store_entry(server.url("/one"), {{"status", "on"}});
  EXPECT_EQ(refresh()[0]["outcome"], "updated");
  EXPECT_EQ(entry()["content"], "10.0.0.1 build.example");
  EXPECT_EQ(hosts(), "10.0.0.1 build.example");
  const std::string list = home_ + "/list.txt";
  test::write_all(list, std::string(kBom) + kList);
  // Both ways of getting a text, over HTTP and from a file, have to drop the mark.
  for (const std::string& url : {server.url("/list"), "file://" + list}) {
    store_entry(url);
    EXPECT_EQ(refresh()[0]["outcome"], "updated") << url;
    EXPECT_EQ(entry()["content"], kListLf) << url;
  }
}

// A FIFO with no writer, a device and a socket are refused before anything opens them for
// reading: the refresh answers at once, and the old text stays.
TEST_F(RemoteEntriesTest, FileUrlsNamingAnythingButARegularFileAreRefused) {
  const std::string fifo = home_ + "/list.fifo";
  // Opening a FIFO for reading blocks until a writer comes, so a refresh that opened it first
  // would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = home_ + "/list.socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the address was zeroed above, so the path
  // stays null-terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // Binding is enough to create the socket file; nothing needs to listen on it.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The link is followed for the check, and the error names the kind of its target, not the link.
  const std::string link = home_ + "/link-to-fifo";
  std::filesystem::create_symlink(fifo, link);
  const std::pair<std::string, const char*> cases[] = {
      {fifo, "命名管道(FIFO)"},
      {link, "命名管道(FIFO)"},
      {"/dev/zero", "字符设备"},
      {socket_path, "套接字"},
  };
  for (const auto& [path, kind] : cases) {
    SCOPED_TRACE(path);
    store_entry("file://" + path, {{"status", "on"}});
    const OrderedJson answer = refresh();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["outcome"], "failed");
    EXPECT_EQ(answer[0]["error"],
              "获取 file://" + path + " 失败: 不是普通文件，而是" + std::string(kind));
    EXPECT_EQ(entry()["content"], kOld);
    EXPECT_EQ(hosts(), "hosts before");
  }
  ::close(listener);
}

// Due entries are fetched side by side: the server answers only once as many requests are open
// at the same time as it waits for, four at most, so one after another none would get through.
TEST_F(RemoteEntriesTest, DueEntriesAreFetchedSideBySideFourAtATime) {
  for (const std::size_t count : {std::size_t{3}, std::size_t{6}}) {
    SCOPED_TRACE(count);
    // For 3 entries the group is 3; for 6 it is 4, which leaves two that must wait for a free
    // place.
    const std::size_t group = std::min<std::size_t>(count, 4);
    test::GatheringServer server(group, count, "10.0.0.1 build.example\n");
    Json entries = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
      // With no lastRefresh these entries were never fetched, so they are due without being
      // forced.
      entries.push_back({{"id", "r" + std::to_string(i)},
                         {"content", ""},
                         {"status", "off"},
                         {"url", server.url("/list" + std::to_string(i))}});
    }
    ASSERT_TRUE(save_data_json(context_, entries));
    const OrderedJson answer = refresh(RefreshRequest{});
    ASSERT_EQ(answer.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      // Fetches may finish in any order, so the answer has to be put back in the order of the
      // list.
      EXPECT_EQ(answer[i]["id"], "r" + std::to_string(i));  // in list order
      EXPECT_EQ(answer[i]["outcome"], "updated") << answer[i].dump();
    }
    // The gathering shows that at least this many requests were open together; this shows that
    // there were never more.
    EXPECT_EQ(server.most_open(), group);
    for (const Json& stored : Json::parse(test::read_all(data_json_path(context_)))) {
      EXPECT_EQ(stored["content"], "10.0.0.1 build.example\n");
    }
  }
}

TEST_F(RemoteEntriesTest, RedirectsLeadOnlyToHttp) {
  const std::string list = home_ + "/list.txt";
  // The file exists and holds a good list, so following the redirect would succeed. Only the check
  // on the redirect's target can make the refresh fail.
  test::write_all(list, kList);
  LoopbackServer server([&](const HttpRequest& r) {
    if (r.target == "/moved") return ok("1.2.3.4 moved.example");
    // Any path but "/to-file" leads to "/moved", a relative location on the same server, which is
    // allowed.
    const std::string to = r.target == "/to-file" ? "file://" + list : "/moved";
    return answer(302, "", {{"Location", to}});
  });
  store_entry(server.url("/to-file"));
  const OrderedJson refused = refresh();
  EXPECT_EQ(refused[0]["outcome"], "failed");
  EXPECT_NE(refused[0]["error"].get<std::string>().find("重定向到不允许的网址 file://"),
            std::string::npos)
      << refused.dump();
  EXPECT_EQ(entry()["content"], kOld);

  store_entry(server.url("/to-http"));
  EXPECT_EQ(refresh()[0]["outcome"], "updated");
  EXPECT_EQ(entry()["content"], "1.2.3.4 moved.example");
}

TEST_F(RemoteEntriesTest, OtherSchemesAreRefusedWithoutAFetch) {
  store_entry("ftp://127.0.0.1/list");
  const OrderedJson answer = refresh();
  EXPECT_EQ(answer[0]["outcome"], "failed");
  EXPECT_NE(answer[0]["error"].get<std::string>().find("ftp://127.0.0.1/list"), std::string::npos);
}

TEST_F(RemoteEntriesTest, AHostsFileThatCannotBeWrittenLeavesTheNewTextStored) {
  LoopbackServer server([](const HttpRequest&) { return ok(kList); });
  store_entry(server.url("/list"), {{"status", "on"}});
  // The folder does not exist, so the hosts file cannot be created, while data.json can still be
  // written.
  context_.hosts_path = home_ + "/missing/dir/hosts";
  const OrderedJson answer = refresh();
  // The outcome tells about the stored text only; the failed hosts write is reported beside it in
  // hostsError.
  EXPECT_EQ(answer[0]["outcome"], "updated");
  EXPECT_TRUE(answer[0].contains("hostsError")) << answer.dump();
  EXPECT_EQ(entry()["content"], kListLf);
}

// Without an id: every remote entry that is due or was never fetched, in list order; entries
// without a URL are never touched.
TEST_F(RemoteEntriesTest, OnlyDueEntriesAreRefreshed) {
  // Atomic because the handler runs outside the test's thread, and the due entries are fetched
  // side by side.
  std::atomic<int> requests{0};
  LoopbackServer server([&](const HttpRequest&) {
    ++requests;
    return ok("1.1.1.1 a");
  });
  const std::string url = server.url("/list");
  auto remote = [&](const char* id, Json interval, const char* last) {
    Json e = {
        {"id", id}, {"content", ""}, {"status", "off"}, {"url", url}, {"refreshSeconds", interval}};
    // A null last leaves the member out, which stands for an entry that was never fetched.
    if (last != nullptr) e["lastRefresh"] = last;
    return e;
  };
  // The time is 12:48:06. "hourly-due" is exactly 3600 seconds old, so the limit itself counts as
  // due; "hourly-fresh" is only 2886 seconds old. An interval of 0 is refreshed on its own only if
  // never fetched. A stamp in the future counts as due, or the entry would wait until the clock
  // caught up. "too-short" is 36 seconds old with an interval of 5 and still not due, so a longer
  // minimum applies.
  const Json entries = Json::array({
      {{"id", "plain"}, {"content", "1.1.1.1 x"}, {"status", "on"}},
      remote("never", 0, nullptr),
      remote("asked-only", 0, "2026-12-16T00:00:00Z"),
      remote("hourly-due", 3600, "2026-12-16T11:48:06Z"),
      remote("hourly-fresh", 3600, "2026-12-16T12:00:00Z"),
      remote("clock-set-back", 3600, "2027-01-01T00:00:00Z"),
      remote("too-short", 5, "2026-12-16T12:47:30Z"),
  });
  ASSERT_TRUE(save_data_json(context_, entries));
  const OrderedJson answer = refresh(RefreshRequest{});
  std::vector<std::string> ids;
  for (const auto& item : answer) ids.push_back(item["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"never", "hourly-due", "clock-set-back"}));
  EXPECT_EQ(requests, 3);

  // Naming an entry does not make it due: without force, a fresh one gives an empty answer and not
  // an error.
  EXPECT_EQ(refresh({.id = "hourly-fresh", .force = false}).size(), 0u);
  EXPECT_EQ(refresh({.id = "hourly-fresh", .force = true})[0]["outcome"], "updated");

  const auto unknown = refresh_remote(context_, {.id = "nope", .force = false}, limits_);
  // An unknown id fails the call as a whole, unlike a fetch that fails, which is an item in the
  // answer.
  EXPECT_EQ(unknown.error(), "未找到ID为 nope 的数据");
  // An entry without a URL cannot be refreshed even by force.
  EXPECT_FALSE(refresh_remote(context_, {.id = "plain", .force = true}, limits_));
  EXPECT_EQ(Json::parse(test::read_all(data_json_path(context_)))[0], entries[0]);
}

TEST(RemoteEntryClock, StampsAreRfc3339InUtc) {
  EXPECT_EQ(rfc3339_utc(kNow), kNowText);
  // A stamp that cannot be parsed counts as due, so a damaged one is replaced by the next refresh
  // and does not stop the entry for good.
  EXPECT_TRUE(is_remote_entry_due(Json{{"url", "x"}, {"lastRefresh", "garbled"}}, kNow));
}

}  // namespace
}  // namespace zun
