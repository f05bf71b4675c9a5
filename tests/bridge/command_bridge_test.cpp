/*
 * Drives the command bridge against a temporary home and checks its answers, its error texts and
 * what it leaves on disk. Most tests go through the fixture's blocking helper. Those about
 * threads, order or locking pass their own callbacks and use promises to wait for them. Two tests
 * build their own bridge from the default command table with replaced bodies, which lets them hold
 * the writer queue still or make a command throw. Tests of refused calls also compare the log, the
 * settings or the store with their earlier state, since an error alone would not show that nothing
 * ran.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "backups.h"
#include "command_bridge.h"
#include "data_init.h"
#include "folder_lock.h"
#include "hosts_write_records.h"
#include "loopback_server.h"
#include "temp_home.h"

namespace zun {
namespace {

using Value = OrderedJson;

class CommandBridgeTest : public test::TempHome {
 protected:
  // The data folder is initialised and the hosts file emptied before the bridge is built, so a
  // test starts from a known hosts text and the bridge finds its files in place.
  void SetUp() override {
    TempHome::SetUp();
    ASSERT_TRUE(init_data(context_));
    test::write_all(context_.hosts_path, "");
    bridge_.emplace(context_);
  }
  // The bridge goes first: destroying it finishes the work still queued, and that work uses files
  // in the home that the base class then tears down.
  void TearDown() override {
    bridge_.reset();
    TempHome::TearDown();
  }
  // Passes the parsed value alone, without the text it came from. Faults that show only in the
  // text, such as a member given twice, need a direct call with the text as third argument.
  Outcome call(std::string_view name, const char* args = "{}") {
    return bridge_->call_and_wait(name, Value::parse(args));
  }
  std::string log() const { return test::read_all(log_file_path(context_)); }

  // Optional so that SetUp can build the bridge after the data exists and TearDown can destroy it
  // before the home goes.
  std::optional<CommandBridge> bridge_;
};

TEST_F(CommandBridgeTest, InitDataAnswersOnTheCallingThread) {
  std::thread::id answered_on;
  bool answered = false;
  bridge_->call("init_data", Value::object(), [&](Outcome outcome) {
    answered = true;
    answered_on = std::this_thread::get_id();
    EXPECT_TRUE(outcome && outcome->is_null());
  });
  // Checked straight after the call with no waiting, so this fails if the answer is merely queued
  // for later.
  EXPECT_TRUE(answered);
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST_F(CommandBridgeTest, OtherCommandsAnswerOnAWorker) {
  std::promise<std::thread::id> answered_on;
  bridge_->call("get_config", Value::object(),
                [&](Outcome) { answered_on.set_value(std::this_thread::get_id()); });
  // get() blocks until the worker has answered, so the callback's reference to the local promise
  // is still valid when it is used.
  EXPECT_NE(answered_on.get_future().get(), std::this_thread::get_id());
}

TEST_F(CommandBridgeTest, AnswersKeepTheirShapes) {
  // The answer is a JSON string whose text is a list, not a list itself. That is why other tests
  // parse it a second time before looking at entries.
  EXPECT_EQ(call("get_data_json").value(), Value("[]"));
  const Value config = call("get_config", R"({"ignored":true})").value();
  // The JSON type keeps members in order, so begin() is the first one written and this pins the
  // order of the answer. The unknown argument passed above is accepted without an error.
  EXPECT_EQ(config.begin().key(), "theme");
  EXPECT_EQ(config["advanced"]["dataPath"], context_.data_dir);
  EXPECT_TRUE(call("reset_config").value().is_null());
}

TEST_F(CommandBridgeTest, UnknownCommandNamesItself) {
  // Differs from a real command only in its capital letter, so this also shows that names are
  // matched by case.
  const auto outcome = call("Get_config");
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find("Get_config"), std::string::npos);
}

TEST_F(CommandBridgeTest, ArgumentsNestedTooDeepAreRefusedBeforeAnythingRuns) {
  const std::string log_before = log();
  for (const std::string_view command : {"write_data_json", "update_config"}) {
    const std::string key = command == "write_data_json" ? "data" : "config";
    // One level more than the limit, counted within the argument's own value. The object around it
    // adds a further level to the whole text, but the error has to name the argument.
    const std::string deep =
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    const std::string args = "{\"" + key + "\":" + deep + "}";
    const auto outcome = call(command, args.c_str());
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().find("`" + key + "`"), std::string::npos) << outcome.error();
    EXPECT_NE(outcome.error().find(kNestingTooDeepText), std::string::npos) << outcome.error();
  }
  // The same log and a store without text show that the call was turned away before the command's
  // body could write.
  EXPECT_EQ(log(), log_before);
  EXPECT_EQ(test::read_all(data_json_path(context_)), "");
}

TEST_F(CommandBridgeTest, OptionalArgumentsMayBeLeftOutButKeepTheirTypes) {
  EXPECT_EQ(call("refresh_remote").value(), Value::array());
  EXPECT_EQ(call("refresh_remote", "null").value(), Value::array());
  // The first two rows fail on a type, and the second names `id` although `force` is correct. In
  // the third both types are right, so the error comes from the command itself looking for the
  // entry.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {R"({"force":"yes"})",
       "invalid args `force` for command `refresh_remote`: invalid type: string \"yes\", "
       "expected a boolean"},
      {R"({"id":7,"force":true})",
       "invalid args `id` for command `refresh_remote`: invalid type: integer `7`, expected a "
       "string"},
      {R"({"id":"x","force":true})", "未找到ID为 x 的数据"},
  };
  for (const auto& [args, error] : refused) {
    const auto outcome = call("refresh_remote", args);
    ASSERT_FALSE(outcome) << args;
    EXPECT_EQ(outcome.error(), error);
  }
  // Declared arguments are still required everywhere else.
  EXPECT_EQ(call("delete_data_json_cmd").error(),
            "invalid args `id` for command `delete_data_json_cmd`: command delete_data_json_cmd "
            "missing required key id");
}

TEST_F(CommandBridgeTest, ImportEntriesAppendsByDefaultBesideQueuedSaves) {
  const std::string path = home_ + "/import.json";
  test::write_all(path, R"([{"id":"i","name":"imported","content":"1.1.1.1 i","status":"on"}])");
  const std::string args = R"({"filePath":")" + path + R"("})";
  const auto preview =
      call("import_entries", (R"({"filePath":")" + path + R"(","dryRun":true})").c_str());
  ASSERT_TRUE(preview) << preview.error();
  // The file says "on" but the preview says "off": an imported entry arrives switched off. The
  // check after this one shows that the dry run stored nothing.
  EXPECT_EQ(preview->dump(), R"({"added":["i"],"replaced":[],"skipped":[],"entries":[)"
                             R"({"action":"add","name":"imported","id":"i","status":"off"}]})");
  EXPECT_EQ(test::read_all(data_json_path(context_)), "");

  // Saves queued around the import, which runs on the pool, all land.
  std::vector<std::future<Outcome>> answers;
  const auto issue = [&](std::string_view name, const std::string& call_args) {
    // Shared because the callback may run after this lambda has returned, and a std::promise
    // cannot be copied into it.
    auto answer = std::make_shared<std::promise<Outcome>>();
    answers.push_back(answer->get_future());
    bridge_->call(name, Value::parse(call_args),
                  [answer](Outcome outcome) { answer->set_value(std::move(outcome)); });
  };
  issue("write_data_json", R"({"data":{"id":"a","name":"a","content":"","status":"off"}})");
  issue("import_entries", args);
  issue("write_data_json", R"({"data":{"id":"b","name":"b","content":"","status":"off"}})");
  for (auto& answer : answers) EXPECT_TRUE(answer.get());
  const auto stored = Value::parse(call("get_data_json").value().get<std::string>());
  // The three entries are a, i and b. Only the count is checked, as the import runs on the pool
  // and may land before or after the second save.
  EXPECT_EQ(stored.size(), 3u);

  EXPECT_EQ(
      call("import_entries", (R"({"filePath":")" + path + R"(","dryRun":"yes"})").c_str()).error(),
      "invalid args `dryRun` for command `import_entries`: invalid type: string \"yes\", "
      "expected a boolean");
  EXPECT_EQ(
      call("import_entries", (R"({"filePath":")" + path + R"(","mode":"merge"})").c_str()).error(),
      "不支持的导入方式: merge");
}

// A refresh waiting on a slow server holds neither the writer queue nor the store's lock: a save
// issued meanwhile is answered first, and the refresh's own result is stored afterwards.
TEST_F(CommandBridgeTest, ARefreshWaitingOnTheNetworkHoldsNoSaveBack) {
  // Nothing may leave this machine, whatever the environment says.
  const test::ScopedEnv no_http_proxy("http_proxy", std::nullopt);
  const test::ScopedEnv no_all_proxy("all_proxy", std::nullopt);
  const test::ScopedEnv no_upper_all_proxy("ALL_PROXY", std::nullopt);
  std::promise<void> requested;
  auto server = std::make_unique<test::LoopbackServer>([&](const test::HttpRequest&) {
    // A promise can be set once, so this handler counts on a single request; a second would throw.
    // The stalled response then keeps the refresh waiting.
    requested.set_value();
    test::HttpResponse response;
    response.body = "1.1.1.1 a";
    response.stall = true;
    return response;
  });
  ASSERT_TRUE(call("write_data_json", (R"({"data":{"id":"r","content":"","status":"off","url":")" +
                                       server->url("/list") + R"("}})")
                                          .c_str()));
  std::promise<Outcome> refreshed;
  bridge_->call("refresh_remote", Value::object(),
                [&](Outcome outcome) { refreshed.set_value(std::move(outcome)); });
  // Without this wait the save below could be answered before the refresh had reached the network,
  // and the test would pass without proving its point.
  requested.get_future().wait();

  ASSERT_TRUE(
      call("write_data_json", R"({"data":{"id":"plain","content":"1.1.1.1 x","status":"on"}})"));
  auto answer = refreshed.get_future();
  // A wait of zero seconds only asks whether the answer is there. A timeout means that the refresh
  // was still pending when the save had already been answered.
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  server.reset();  // the connection closes mid-answer
  const Outcome outcome = answer.get();
  ASSERT_TRUE(outcome);
  // The command as a whole succeeds even though its one download failed; the failure is reported
  // per entry. The same text must be stored as that entry's lastError, next to the entry saved in
  // the meantime.
  EXPECT_EQ((*outcome)[0]["outcome"], "failed");
  const Json stored = Json::parse(call("get_data_json").value().get<std::string>());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["lastError"], (*outcome)[0]["error"]);
  EXPECT_EQ(stored[1]["id"], "plain");
}

// Saves of one entry that wait back to back run as one, the newest; any other change between them
// keeps its place. Every caller is answered, in call order.
TEST_F(CommandBridgeTest, WriterQueueMergesWaitingSavesOfOneEntry) {
  std::mutex mutex;
  std::condition_variable wake;
  bool open = false;
  std::vector<std::string> ran;
  auto commands = default_commands();
  for (auto& command : commands) {
    if (command.name != "write_data_json" && command.name != "delete_data_json_cmd") continue;
    // Stands in for both writing commands and records the order in which they really run. A save
    // is labelled by its content, a delete by its id.
    command.body = [&](const Context&, const CallArgs& args) -> Outcome {
      std::unique_lock lock(mutex);
      const bool is_write = args.values.contains("data");
      const std::string label = is_write ? args.value("data").value("content", std::string())
                                         : "delete " + args.text("id");
      ran.push_back(label);
      // Parks the writer on the first save so that the later calls pile up behind it. wait() gives
      // up the mutex meanwhile, which lets the test take it to set the flag.
      if (label == "hold") wake.wait(lock, [&] { return open; });
      return OrderedJson(nullptr);
    };
  }
  std::vector<std::string> answered;
  {
    // The inner block ends the bridge's life before the results are compared. Its destructor has
    // to finish and answer the queued calls, after which the two vectors can be read without the
    // lock.
    CommandBridge bridge(context_, commands);
    auto save = [&](const char* id, const char* content) {
      bridge.call("write_data_json",
                  OrderedJson{{"data", {{"id", id}, {"name", "n"}, {"content", content}}}},
                  [&, content](Outcome) {
                    std::lock_guard lock(mutex);
                    answered.push_back(content);
                  });
    };
    // Uses an id of its own, so it cannot be merged with the saves that follow, even if the writer
    // has not yet picked it up when they arrive.
    save("other", "hold");
    for (const char* content : {"a1", "a12", "a123"}) save("a", content);
    bridge.call("delete_data_json_cmd", OrderedJson{{"id", "b"}}, [&](Outcome) {
      std::lock_guard lock(mutex);
      answered.push_back("delete b");
    });
    save("a", "a1234");
    save("b", "b1");
    save("a", "a12345");
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    wake.notify_all();
  }
  // Eight calls give six runs. a1, a12 and a123 wait side by side and shrink to a123. The delete
  // stands between that run and a1234, and b1 stands between a1234 and a12345, so those saves stay
  // separate. All eight callers are still answered.
  EXPECT_EQ(ran, (std::vector<std::string>{"hold", "a123", "delete b", "a1234", "b1", "a12345"}));
  EXPECT_EQ(answered, (std::vector<std::string>{"hold", "a1", "a12", "a123", "delete b", "a1234",
                                                "b1", "a12345"}));
}

// One refused call: the command, its arguments as JSON text, and the key that the error must name
// in backquotes.
struct BadArgsCase {
  const char* name;
  const char* command;
  const char* args;
  const char* key;
  // The whole error when the row pins it.
  const char* error = nullptr;
  // Whether the fault survives parsing, so that a call with the parsed value alone (as the window
  // makes it) fails too; a member given twice shows only in the text.
  bool in_value = true;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
  // instead of the bytes of the struct.
  friend void PrintTo(const BadArgsCase& c, std::ostream* os) { *os << c.name; }
};

class BadArgsTest : public CommandBridgeTest, public ::testing::WithParamInterface<BadArgsCase> {};

TEST_P(BadArgsTest, FailBeforeAnythingRunsOrIsLogged) {
  const std::string log_before = log();
  const std::string config_before = test::read_all(config_json_path(context_));
  const char* args = GetParam().args;
  // As zunctl calls: the parsed value with the text it came from.
  std::vector<Outcome> outcomes = {
      bridge_->call_and_wait(GetParam().command, Value::parse(args), args)};
  if (GetParam().in_value) outcomes.push_back(call(GetParam().command, args));
  for (const auto& outcome : outcomes) {
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().find(GetParam().command), std::string::npos) << outcome.error();
    EXPECT_NE(outcome.error().find(std::string("`") + GetParam().key + "`"), std::string::npos)
        << outcome.error();
    if (GetParam().error) {
      EXPECT_EQ(outcome.error(), GetParam().error);
    }
  }
  // Comparing the log, the settings and the store after both ways of calling shows that neither
  // way got as far as the command's body.
  EXPECT_EQ(log(), log_before);
  EXPECT_EQ(test::read_all(config_json_path(context_)), config_before);
  EXPECT_EQ(test::read_all(data_json_path(context_)), "");
}

// The rows cover missing keys, values of the wrong type and members given twice. The lambda at the
// end turns each row's name into part of the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArgsTest,
    ::testing::Values(
        BadArgsCase{"delete_without_id", "delete_data_json_cmd", "{}", "id"},
        BadArgsCase{"delete_with_number", "delete_data_json_cmd", R"({"id":5})", "id"},
        BadArgsCase{"write_without_data", "write_data_json", R"({"date":{}})", "data"},
        BadArgsCase{"password_not_text", "write_system_hosts_file_with_password_cmd",
                    R"({"password":null})", "password"},
        BadArgsCase{"export_without_type", "export_config_data", R"({"filePath":"/tmp/x"})",
                    "exportType"},
        BadArgsCase{"config_with_string_boolean", "update_config",
                    R"({"config":{"theme":{"language":"a","theme":"b","themeColor":"c"},)"
                    R"("advanced":{"removeDuplicates":"true","hostPath":"","dataPath":"",)"
                    R"("exportType":""}}})",
                    "config"},
        BadArgsCase{"config_with_a_member_twice", "update_config",
                    R"({"config":{"theme":{"language":"a","language":"b","theme":"b",)"
                    R"("themeColor":"c"},"advanced":{"removeDuplicates":false,"hostPath":"",)"
                    R"("dataPath":"","exportType":""}}})",
                    "config",
                    "invalid args `config` for command `update_config`: duplicate field `language`",
                    false},
        // The record's own text is found however its key is spelled, and where it is given twice
        // the last counts, as in the parsed value.
        BadArgsCase{"config_given_twice_and_escaped", "update_config",
                    R"({"config":{},"other":[{"config":1}],"con\u0066ig":{"theme":{"language":"a",)"
                    R"("theme":"b","themeColor":"c","theme":"d"}}})",
                    "config",
                    "invalid args `config` for command `update_config`: duplicate field `theme`",
                    false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CommandBridgeTest, ConfigArgumentErrorCarriesTheDecodingMessage) {
  const auto outcome = call("update_config", R"({"config":{}})");
  ASSERT_FALSE(outcome);
  // Only the end is compared, because the decoder's message follows a prefix naming the argument
  // and the command.
  EXPECT_TRUE(outcome.error().ends_with("missing field `theme`")) << outcome.error();
}

TEST_F(CommandBridgeTest, EmptyPasswordIsRefusedAtOnce) {
  test::write_all(context_.hosts_path, "untouched");
  EXPECT_EQ(call("write_system_hosts_file_with_password_cmd", R"({"password":""})").error(),
            "密码不能为空");
  // The refusal must come before any side effect: no password is stored and the hosts file keeps
  // its text.
  EXPECT_EQ(test::read_all(psd_path(context_)), "");
  EXPECT_EQ(test::read_all(context_.hosts_path), "untouched");
}

TEST_F(CommandBridgeTest, WriteDataJsonTakesAnyValue) {
  EXPECT_TRUE(call("write_data_json", R"({"data":[1,"two"]})"));
  // The outer brackets are the store's list and the inner ones the saved array, which is kept as a
  // single entry.
  EXPECT_EQ(call("get_data_json").value(), Value(R"([[1,"two"]])"));
  // Neither value has an id, so the second replaces the first.
  EXPECT_TRUE(call("write_data_json", R"({"data":3})"));
  EXPECT_EQ(call("get_data_json").value(), Value("[3]"));
}

TEST_F(CommandBridgeTest, ChangesTakeEffectInTheOrderIssued) {
  std::vector<std::future<Outcome>> answers;
  std::string last;
  for (int i = 1; i <= 10; ++i) {
    // The texts grow from 1,000 to 10,000 letters, so an older save landing last would leave a
    // shorter text behind. Only the final state is compared, since waiting saves of one entry may
    // be merged.
    last = "127.0.0.1 " + std::string(static_cast<std::size_t>(i) * 1000, 'x');
    Value args = {{"data", {{"id", "same"}, {"name", "n"}, {"content", last}, {"status", "on"}}}};
    auto answer = std::make_shared<std::promise<Outcome>>();
    answers.push_back(answer->get_future());
    bridge_->call("write_data_json", std::move(args),
                  [answer](Outcome outcome) { answer->set_value(std::move(outcome)); });
  }
  for (auto& answer : answers) EXPECT_TRUE(answer.get());
  EXPECT_EQ(test::read_all(context_.hosts_path), last);
  const Json stored = Json::parse(test::read_all(data_json_path(context_)));
  // All ten saves carry the same id, so they replace one another instead of adding entries.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["content"], last);
}

TEST_F(CommandBridgeTest, ReadersNeverSeeAPartlyWrittenSettingsFile) {
  Value a = call("get_config").value();
  Value b = a;
  b["theme"]["theme"] = "dark";
  b["advanced"]["dataPath"] = std::string(100000, 'd');  // a large file widens any window
  std::atomic<int> pending{0};
  std::atomic<int> bad{0};
  std::promise<void> all_done;
  auto finish = [&] {
    // The atomic decrement lets exactly one answer reach zero, whichever thread it comes on, so
    // the promise is set once.
    if (--pending == 0) all_done.set_value();
  };
  constexpr int kRounds = 200;
  // Set before the first call is issued. Counting up inside the loop could let early answers bring
  // the counter to zero while calls are still to come. With 200 rounds of two calls it starts at
  // 400.
  pending = 2 * kRounds;
  for (int i = 0; i < kRounds; ++i) {
    bridge_->call("update_config", Value{{"config", i % 2 ? a : b}}, [&](Outcome outcome) {
      if (!outcome) ++bad;
      finish();
    });
    bridge_->call("get_config", Value::object(), [&](Outcome outcome) {
      // The settings in force before the first update equal a, so a read that overtakes all
      // updates is valid too. Any other value would be a mixture or a cut-off file.
      if (!outcome || (*outcome != a && *outcome != b)) ++bad;
      finish();
    });
  }
  all_done.get_future().wait();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(CommandBridgeTest, NothingIsKeptBeforeTheFirstWrite) {
  EXPECT_EQ(call("list_backups").value(), Value::array());
  // Listing must not create the folder as a side effect. The read below uses a well-formed name,
  // so it gets the system's "no such file" error rather than the one for an invalid name.
  EXPECT_FALSE(test::exists(backup_dir_path(context_)));
  EXPECT_EQ(call("read_backup", R"({"name":"hosts.original"})").error(),
            "读取备份文件失败: hosts.original: No such file or directory (os error 2)");
}

TEST_F(CommandBridgeTest, KeptFilesAreListedAndReadByName) {
  test::write_all(context_.hosts_path, "# before\n");
  ASSERT_TRUE(
      call("write_data_json", R"({"data":{"id":"a","status":"on","content":"10.0.0.1 a"}})"));
  const Value list = call("list_backups").value();
  // A single save leaves two files: a history copy of the new text, listed first, and
  // hosts.original with the text from before the first write.
  ASSERT_EQ(list.size(), 2u) << list.dump();
  const std::string version = list[0]["name"];
  EXPECT_TRUE(version.starts_with("history/hosts-")) << version;
  // The prefix "history/hosts-" is 14 characters long, so substr(14) leaves the stamp from which
  // the listed time must follow.
  EXPECT_EQ(list[0]["time"], utc_time_text(*parse_backup_stamp(version.substr(14))));
  EXPECT_EQ(list[0]["size"], 10);
  EXPECT_EQ(list[1]["name"], "hosts.original");
  EXPECT_EQ(list[1]["size"], 9);
  EXPECT_EQ(call("read_backup", (R"({"name":")" + version + R"("})").c_str()).value(),
            Value("10.0.0.1 a"));
  EXPECT_EQ(call("read_backup", R"({"name":"hosts.original"})").value(), Value("# before\n"));
  // A link that stays inside the folder is followed.
  std::filesystem::create_symlink("hosts.original", backup_dir_path(context_) + "/alias");
  EXPECT_EQ(call("read_backup", R"({"name":"alias"})").value(), Value("# before\n"));
  EXPECT_EQ(call("read_backup", R"({"name":"history/hosts-20000101T000000Z"})").error(),
            "读取备份文件失败: history/hosts-20000101T000000Z: No such file or directory (os "
            "error 2)");
  const auto unreadable = keep_unreadable_data_json(context_, "[\"\xFF\"]", BackupClock::now());
  // Drops the first seven characters of the returned path, leaving the name relative to the backup
  // folder that read_backup expects.
  const std::string name = unreadable.value().substr(7);
  // Kept byte for byte; read back as text with the byte that is not UTF-8 replaced.
  EXPECT_EQ(call("read_backup", (R"({"name":")" + name + R"("})").c_str()).value(),
            Value("[\"\uFFFD\"]"));
}

// A save answers once data.json and the hosts file are written; the history copy of the text
// follows the answer, with the store still locked against other processes, and a reader issued
// after the answer finds it.
TEST_F(CommandBridgeTest, TheHistoryCopyFollowsTheAnswerUnderTheStoresLock) {
  const auto store_locked_elsewhere = [&] {
    // An flock belongs to the open file description, so a fresh open conflicts with the store's
    // lock even within this process, just as another process would. If the lock is free, this
    // probe takes it and closing the descriptor releases it.
    const int fd = ::open(entry_store_lock_folder(context_).c_str(), O_RDONLY | O_DIRECTORY);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
  };
  const std::string history = backup_dir_path(context_) + "/history";
  std::promise<void> done;
  // Both flags start at the opposite of what is expected, so the test passes only if the callback
  // has really set them.
  bool kept_at_answer = true;
  bool locked_at_answer = false;
  bridge_->call("write_data_json",
                Value::parse(R"({"data":{"id":"a","status":"on","content":"10.0.0.1 a"}})"),
                [&](Outcome outcome) {
                  EXPECT_TRUE(outcome) << outcome.error();
                  EXPECT_EQ(test::read_all(context_.hosts_path), "10.0.0.1 a");
                  kept_at_answer = test::exists(history) && !std::filesystem::is_empty(history);
                  locked_at_answer = store_locked_elsewhere();
                  // Set last, so that the flags written above are visible to the test's thread
                  // once its wait returns.
                  done.set_value();
                });
  done.get_future().get();
  EXPECT_FALSE(kept_at_answer);
  EXPECT_TRUE(locked_at_answer);
  // Issued after the answer, this read has to wait for the history copy, so the list cannot be
  // empty. By the time it returns, the lock must be free and the announcement file gone.
  const Value list = call("list_backups").value();
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(list[0]["name"].get<std::string>().starts_with("history/hosts-")) << list.dump();
  EXPECT_FALSE(store_locked_elsewhere());
  EXPECT_FALSE(test::exists(announced_hosts_write_path(context_)));
}

// Names that would reach outside the backup folder, or name no file, are refused before anything
// is opened.
TEST_F(CommandBridgeTest, NamesLeadingOutOfTheBackupFolderAreRefused) {
  const std::string folder = backup_dir_path(context_);
  std::filesystem::create_directories(folder + "/history");
  test::write_all(home_ + "/secret", "not a backup");
  std::filesystem::create_symlink(home_ + "/secret", folder + "/out");
  // A relative link is resolved from the folder that holds it, here history, not from the backup
  // folder.
  std::filesystem::create_symlink("../../../secret", folder + "/history/relative-out");
  std::filesystem::create_symlink(home_, folder + "/up");
  // Opening a pipe for reading normally blocks until a writer appears, so a command that opened it
  // before checking what it is could hang here.
  ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
  // Covers steps upwards, absolute paths (even one pointing into the folder), folders, links
  // leading out and a pipe. All must give the same error, unlike a well-formed name whose file is
  // missing.
  for (const std::string& name :
       std::vector<std::string>{"../x", "history/../../secret", "..", "/etc/hosts",
                                folder + "/hosts.original", "history", "history/", ".", "", "out",
                                "history/relative-out", "up/secret", "up", "pipe"}) {
    // Building the arguments as a value and dumping it leaves the quoting of each name to the JSON
    // library.
    const auto outcome = call("read_backup", Value{{"name", name}}.dump().c_str());
    ASSERT_FALSE(outcome) << name;
    EXPECT_EQ(outcome.error(), "无效的备份名称: " + name);
  }
}

// Every registered command, so that a new one is covered without being listed here.
std::vector<std::string> registered_commands() {
  std::vector<std::string> names;
  for (const auto& command : default_commands()) names.push_back(command.name);
  return names;
}

// The settings commands answer an abnormal failure with its description alone; every other
// command puts "任务执行失败: " before it.
bool answers_without_prefix(const std::string& command) {
  return command == "get_config" || command == "update_config" || command == "reset_config";
}

// Derives from the plain temporary home: the command bodies are replaced, so no initialised data
// is needed, and each test builds its own bridge.
class TaskFailureTest : public test::TempHome, public ::testing::WithParamInterface<std::string> {};

TEST_P(TaskFailureTest, AbnormalFailureIsReportedWithOrWithoutPrefix) {
  auto commands = default_commands();
  Value args = Value::object();
  for (auto& command : commands) {
    // Replaced in every command, while arguments are filled in only for the one under test. The
    // exception must come back as an outcome instead of escaping from the bridge.
    command.body = [](const Context&, const CallArgs&) -> Outcome {
      throw std::runtime_error("boom");
    };
    if (command.name != GetParam()) continue;
    // Arguments that pass their checks, so that the body runs.
    for (const auto& spec : command.args) {
      switch (spec.type) {
        case ArgType::String:
          args[spec.key] = "x";
          break;
        case ArgType::Bool:
          args[spec.key] = true;
          break;
        case ArgType::Config:
          // Has to be a complete record, since an incomplete one is refused while the arguments
          // are checked and the body would never throw.
          args[spec.key] = config_to_json(default_config(context_));
          break;
        case ArgType::Any:
          args[spec.key] = 1;
          break;
      }
    }
  }
  CommandBridge bridge(context_, std::move(commands));
  const auto outcome = bridge.call_and_wait(GetParam(), args);
  ASSERT_FALSE(outcome);
  // One comparison covers both kinds. For get_config both sides must be false; for write_data_json
  // both must be true.
  EXPECT_EQ(outcome.error().starts_with("任务执行失败: "), !answers_without_prefix(GetParam()))
      << outcome.error();
  EXPECT_NE(outcome.error().find("boom"), std::string::npos);
}

// The command's name serves as the test's name, which works as long as it consists of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, TaskFailureTest, ::testing::ValuesIn(registered_commands()),
                         [](const auto& row) { return row.param; });

}  // namespace
}  // namespace zun
