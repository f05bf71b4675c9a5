#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "backups.h"
#include "entry_store.h"
#include "system_hosts.h"
#include "temp_home.h"

namespace zun {
namespace {

using namespace std::chrono;

// 2026-12-16T02:56:00Z
constexpr long long kStart = 1797389760;

BackupClock::time_point at(long long seconds) {
  return BackupClock::time_point(seconds * 1s);
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(BackupStampTest, NamesAndTimesAreUtcSeconds) {
  EXPECT_EQ(backup_stamp(at(kStart) + 999ms), "20261216T025600Z");
  EXPECT_EQ(utc_time_text(at(kStart)), "2026-12-16T02:56:00Z");
  EXPECT_EQ(backup_stamp(at(0)), "19700101T000000Z");
  EXPECT_EQ(parse_backup_stamp("20261216T025600Z"), at(kStart));
  EXPECT_EQ(parse_backup_stamp("20240229T235959Z"), at(1709251199));
  for (const char* bad :
       {"", "20261216T025600", "20261216T025600Zx", "20261216 025600Z", "2026121xT025600Z",
        "20230229T000000Z", "20261216T245900Z", "20261216T026000Z", "+0261216T025600Z"}) {
    EXPECT_EQ(parse_backup_stamp(bad), std::nullopt) << bad;
  }
}

class BackupsTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
  }
  std::string backup(const std::string& name) const {
    return join_path(backup_dir_path(context_), name);
  }
  // The files of a backup sub-folder with their texts, oldest first.
  std::vector<std::pair<std::string, std::string>> versions(const std::string& folder) const {
    std::vector<std::pair<std::string, std::string>> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(backup(folder), ec)) {
      found.emplace_back(e.path().filename().string(), test::read_all(e.path().string()));
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  void store(const char* entries) const {
    ASSERT_TRUE(save_data_json(context_, Json::parse(entries)));
  }
  static std::string version_name(long long seconds) {
    return "hosts-" + backup_stamp(at(seconds));
  }
};

TEST_F(BackupsTest, FirstWriteKeepsTheOriginalAndLaterWritesNeverChangeIt) {
  const std::string original = "127.0.0.1 localhost\r\n# \xFF not text\n";
  test::write_all(context_.hosts_path, original);
  EXPECT_FALSE(test::exists(backup_dir_path(context_)));
  store(R"([{"status":"on","content":"10.0.0.1 a"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_EQ(test::read_all(backup("hosts.original")), original);
  EXPECT_EQ(mode_of(backup("hosts.original")), 0600u);
  EXPECT_EQ(mode_of(backup_dir_path(context_)), 0700u);

  store(R"([{"status":"on","content":"10.0.0.2 b"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  test::write_all(context_.hosts_path, "changed by hand\n");
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_EQ(test::read_all(backup("hosts.original")), original);
  EXPECT_EQ(test::read_all(context_.hosts_path), "10.0.0.2 b");
  // No log line tells of the backups.
  const std::string log = test::read_all(log_file_path(context_));
  EXPECT_EQ(log.find("备份"), std::string::npos) << log;
}

TEST_F(BackupsTest, AFailedWriteStillKeepsTheOriginalAndAMissingFileIsEmpty) {
  context_.hosts_path = home_ + "/missing/hosts";
  store("[]");
  EXPECT_EQ(apply_system_hosts(context_).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(test::read_all(backup("hosts.original")), "");
  EXPECT_TRUE(versions("history").empty());
}

TEST_F(BackupsTest, AFailureToKeepNeverStopsTheWrite) {
  test::write_all(context_.hosts_path, "before");
  test::write_all(backup_dir_path(context_), "a file where the folder goes");
  store(R"([{"status":"on","content":"after"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_EQ(test::read_all(context_.hosts_path), "after");
  // Once the folder can be made, the next write keeps the original after all.
  std::filesystem::remove(backup_dir_path(context_));
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_EQ(test::read_all(backup("hosts.original")), "after");
  EXPECT_EQ(versions("history").size(), 1u);
}

struct KeptVersion {
  long long at;  // seconds after kStart
  std::string text;
  std::string suffix = {};  // after the stamp, for the second and later files of one second
};

struct HistoryCase {
  const char* name;
  std::vector<std::pair<long long, std::string>> writes;  // seconds after kStart, text
  std::vector<KeptVersion> kept;                          // what history holds, oldest first
  friend void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }
};

class HistoryTest : public BackupsTest, public ::testing::WithParamInterface<HistoryCase> {};

// The clock is injected: every write comes half a second into its second.
TEST_P(HistoryTest, KeepsWrittenTexts) {
  for (const auto& [offset, text] : GetParam().writes) {
    ASSERT_TRUE(keep_written_hosts(context_, text, at(kStart + offset) + 500ms));
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& version : GetParam().kept) {
    expected.emplace_back(version_name(kStart + version.at) + version.suffix, version.text);
  }
  EXPECT_EQ(versions("history"), expected);
  EXPECT_EQ(mode_of(backup("history")), 0700u);
  EXPECT_EQ(mode_of(backup("history/" + expected.back().first)), 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTest,
    ::testing::Values(
        HistoryCase{"saves_less_than_ten_seconds_apart_are_one_version_with_the_last_text",
                    {{0, "a"}, {5, "b"}, {14, "c"}},
                    {{14, "c"}}},
        HistoryCase{"a_pause_of_ten_seconds_starts_a_version",
                    {{0, "a"}, {10, "b"}},
                    {{0, "a"}, {10, "b"}}},
        // Saves 30 s apart, as a slow rhythm of edits makes them: each its own version.
        HistoryCase{"a_steady_rhythm_keeps_every_text",
                    {{0, "a"}, {30, "b"}, {60, "c"}, {90, "d"}},
                    {{0, "a"}, {30, "b"}, {60, "c"}, {90, "d"}}},
        // An entry switched on and deleted 30 s later: the text with it stays.
        HistoryCase{"switched_on_and_deleted_keeps_the_text_between",
                    {{0, "base"}, {100, "base\n10.0.0.1 x"}, {130, "base"}},
                    {{0, "base"}, {100, "base\n10.0.0.1 x"}, {130, "base"}}},
        // A burst never lasts a minute: saves every 8 s keep a version at least every minute.
        HistoryCase{"a_burst_ends_a_minute_after_it_began",
                    {{0, "a"},
                     {8, "b"},
                     {16, "c"},
                     {24, "d"},
                     {32, "e"},
                     {40, "f"},
                     {48, "g"},
                     {56, "h"},
                     {64, "i"},
                     {72, "j"}},
                    {{56, "h"}, {72, "j"}}},
        HistoryCase{"an_equal_text_adds_nothing", {{0, "a"}, {5, "a"}, {500, "a"}}, {{0, "a"}}},
        HistoryCase{"an_equal_text_does_not_lengthen_the_burst",
                    {{0, "a"}, {8, "a"}, {12, "b"}},
                    {{0, "a"}, {12, "b"}}},
        HistoryCase{"one_second_twice", {{0, "a"}, {0, "b"}}, {{0, "b", "-001"}}},
        HistoryCase{"back_to_an_earlier_text_is_a_new_version",
                    {{0, "a"}, {100, "b"}, {200, "a"}},
                    {{0, "a"}, {100, "b"}, {200, "a"}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(BackupsTest, HistoryKeepsTheNewestThirty) {
  for (long long i = 0; i <= 30; ++i) {
    ASSERT_TRUE(keep_written_hosts(context_, "text " + std::to_string(i), at(kStart + i * 61)));
  }
  const auto kept = versions("history");
  ASSERT_EQ(kept.size(), kKeptVersions);
  EXPECT_EQ(kept.front(), std::make_pair(version_name(kStart + 61), std::string("text 1")));
  EXPECT_EQ(kept.back(), std::make_pair(version_name(kStart + 30 * 61), std::string("text 30")));
}

TEST_F(BackupsTest, AChangeMadeBetweenTwoWritesIsKeptBeforeTheSecond) {
  test::write_all(context_.hosts_path, "# system\n");
  store(R"([{"status":"on","content":"10.0.0.1 a"}])");
  ASSERT_TRUE(apply_system_hosts(context_));  // no history yet: nothing to compare with
  ASSERT_TRUE(apply_system_hosts(context_));  // unchanged since
  EXPECT_FALSE(test::exists(backup("external")));

  test::write_all(context_.hosts_path, "10.0.0.1 a\n10.9.9.9 added.by.hand\n");
  ASSERT_TRUE(apply_system_hosts(context_));
  const auto external = versions("external");
  ASSERT_EQ(external.size(), 1u);
  EXPECT_EQ(external[0].second, "10.0.0.1 a\n10.9.9.9 added.by.hand\n");
  EXPECT_TRUE(parse_backup_stamp(external[0].first.substr(6))) << external[0].first;
  EXPECT_EQ(mode_of(backup("external/" + external[0].first)), 0600u);
  EXPECT_EQ(test::read_all(context_.hosts_path), "10.0.0.1 a");
}

// A write remembers the file it left, so that the next one need not read it again; a file put in
// its place since, of the very same size, is still found and kept.
TEST_F(BackupsTest, AReplacementOfTheSameSizeIsKeptBeforeTheNextWrite) {
  test::write_all(context_.hosts_path, "# system\n");
  store(R"([{"status":"on","content":"10.0.0.1 a"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  ASSERT_TRUE(apply_system_hosts(context_));
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_FALSE(test::exists(backup("external")));

  test::write_all(context_.hosts_path + ".new", "10.0.0.1 b");
  std::filesystem::rename(context_.hosts_path + ".new", context_.hosts_path);
  ASSERT_TRUE(apply_system_hosts(context_));
  const auto external = versions("external");
  ASSERT_EQ(external.size(), 1u);
  EXPECT_EQ(external[0].second, "10.0.0.1 b");
  EXPECT_EQ(test::read_all(context_.hosts_path), "10.0.0.1 a");
}

TEST_F(BackupsTest, ExternalChangesKeepTheNewestThirty) {
  ASSERT_TRUE(keep_written_hosts(context_, "mine", at(kStart)));
  for (long long i = 1; i <= 31; ++i) {
    ASSERT_TRUE(keep_hosts_before_write(context_, "theirs " + std::to_string(i), at(kStart + i)));
  }
  ASSERT_TRUE(keep_hosts_before_write(context_, "mine", at(kStart + 40)));
  const auto kept = versions("external");
  ASSERT_EQ(kept.size(), kKeptVersions);
  EXPECT_EQ(kept.front(), std::make_pair(version_name(kStart + 2), std::string("theirs 2")));
  EXPECT_EQ(kept.back(), std::make_pair(version_name(kStart + 31), std::string("theirs 31")));
  // ZUN had written the file before: what was there is no original.
  EXPECT_FALSE(test::exists(backup("hosts.original")));
}

TEST_F(BackupsTest, ListIsNewestFirstWithTimesAndSizes) {
  EXPECT_EQ(list_backups(context_).value(), OrderedJson::array());
  ASSERT_TRUE(keep_hosts_before_write(context_, "outside", at(kStart)));
  ASSERT_TRUE(keep_written_hosts(context_, "v1", at(kStart)));
  ASSERT_TRUE(keep_hosts_before_write(context_, "outside", at(kStart + 120)));
  ASSERT_TRUE(keep_written_hosts(context_, "v2 longer", at(kStart + 120)));
  const auto unreadable = keep_unreadable_data_json(context_, "\xFF", at(kStart + 60));
  ASSERT_EQ(unreadable.value(), "backup/data.json.unreadable-20261216T025700Z");
  // The original's time is its modification time.
  const auto mtime = system_clock::to_time_t(at(kStart - 3600));
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, backup("hosts.original").c_str(), times, 0), 0);
  // What is not a kept version is not listed.
  test::write_all(backup("history/.hosts-20261216T025600Z.zun-0123"), "unfinished");
  test::write_all(backup("notes.txt"), "mine");

  EXPECT_EQ(list_backups(context_).value(), OrderedJson::parse(R"([
    {"name":"history/hosts-20261216T025800Z","time":"2026-12-16T02:58:00Z","size":9},
    {"name":"external/hosts-20261216T025800Z","time":"2026-12-16T02:58:00Z","size":7},
    {"name":"data.json.unreadable-20261216T025700Z","time":"2026-12-16T02:57:00Z","size":1},
    {"name":"history/hosts-20261216T025600Z","time":"2026-12-16T02:56:00Z","size":2},
    {"name":"hosts.original","time":"2026-12-16T01:56:00Z","size":7}])"));
}

// The clock was an hour ahead and was set right: ZUN's own texts stay its own, keep their order
// and still merge in a burst; only what others wrote goes to external/.
TEST_F(BackupsTest, AClockSetBackKeepsTheOrderOfWrites) {
  ASSERT_TRUE(keep_written_hosts(context_, "mine 1", at(kStart + 3600)));
  ASSERT_TRUE(keep_hosts_before_write(context_, "mine 1", at(kStart)));
  ASSERT_TRUE(keep_written_hosts(context_, "mine 2", at(kStart)));
  ASSERT_TRUE(keep_hosts_before_write(context_, "mine 2", at(kStart + 5)));
  ASSERT_TRUE(keep_written_hosts(context_, "mine 3", at(kStart + 5)));
  ASSERT_TRUE(keep_hosts_before_write(context_, "mine 3", at(kStart + 100)));
  ASSERT_TRUE(keep_written_hosts(context_, "mine 4", at(kStart + 100)));
  EXPECT_FALSE(test::exists(backup("external")));
  // Named after the newest: the later writes sort after it, "mine 3" replaced "mine 2" in its
  // burst.
  const std::string ahead = version_name(kStart + 3600);
  EXPECT_EQ(versions("history"),
            (std::vector<std::pair<std::string, std::string>>{
                {ahead, "mine 1"}, {ahead + "-002", "mine 3"}, {ahead + "-003", "mine 4"}}));
  const auto listed = list_backups(context_).value();
  EXPECT_EQ(listed[0]["name"], "history/" + ahead + "-003");

  ASSERT_TRUE(keep_hosts_before_write(context_, "theirs", at(kStart + 200)));
  EXPECT_EQ(
      versions("external"),
      (std::vector<std::pair<std::string, std::string>>{{version_name(kStart + 200), "theirs"}}));
}

TEST_F(BackupsTest, BackupsOfOneSecondNeverReplaceEachOther) {
  const auto first = keep_unreadable_data_json(context_, "[{\"id\":\"users entries\"", at(kStart));
  const auto second = keep_unreadable_data_json(context_, "\xFF later", at(kStart) + 900ms);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, "backup/data.json.unreadable-20261216T025600Z");
  EXPECT_EQ(*second, "backup/data.json.unreadable-20261216T025600Z-001");
  EXPECT_EQ(test::read_all(join_path(context_.data_dir, *first)), "[{\"id\":\"users entries\"");
  EXPECT_EQ(test::read_all(join_path(context_.data_dir, *second)), "\xFF later");
  EXPECT_EQ(mode_of(join_path(context_.data_dir, *second)), 0600u);
  const auto listed = list_backups(context_).value();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "data.json.unreadable-20261216T025600Z-001");

  // 35 outside changes within 3 s: the newest 30 stay, in the order they came.
  ASSERT_TRUE(keep_written_hosts(context_, "mine", at(kStart)));
  for (int i = 0; i < 35; ++i) {
    ASSERT_TRUE(keep_hosts_before_write(context_, "theirs " + std::to_string(i),
                                        at(kStart + 10) + milliseconds(i * 3000 / 35)));
  }
  const auto external = versions("external");
  ASSERT_EQ(external.size(), kKeptVersions);
  EXPECT_EQ(external.front().second, "theirs 5");
  std::vector<std::string> texts;
  for (const auto& version : external) texts.push_back(version.second);
  std::vector<std::string> expected;
  for (int i = 5; i < 35; ++i) expected.push_back("theirs " + std::to_string(i));
  EXPECT_EQ(texts, expected);
}

// Deleted by the user, the original stays deleted: the file now holds ZUN's own text.
TEST_F(BackupsTest, ADeletedOriginalIsNeverTakenAgain) {
  test::write_all(context_.hosts_path, "# system\n");
  store(R"([{"status":"on","content":"10.0.0.1 a"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  ASSERT_EQ(test::read_all(backup("hosts.original")), "# system\n");
  std::filesystem::remove(backup("hosts.original"));
  store(R"([{"status":"on","content":"10.0.0.2 b"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_FALSE(test::exists(backup("hosts.original")));
  // Nor when the history alone tells that ZUN wrote the file.
  std::filesystem::remove(backup("hosts.last-write"));
  ASSERT_TRUE(keep_hosts_before_write(context_, "10.0.0.2 b", at(kStart)));
  EXPECT_FALSE(test::exists(backup("hosts.original")));
  EXPECT_FALSE(test::exists(backup("external")));
}

TEST_F(BackupsTest, AnOriginalThatIsNotUtf8IsReadBackWithEachBadByteReplaced) {
  // Latin-1 "café", a lone continuation byte, a cut-off three-byte sequence.
  const std::string original = "127.0.0.1 caf\xE9\n# \x80 \xE4\xB8z 中\n";
  test::write_all(context_.hosts_path, original);
  store(R"([{"status":"on","content":"10.0.0.1 a"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_EQ(test::read_all(backup("hosts.original")), original);
  EXPECT_EQ(read_backup(context_, "hosts.original").value(),
            "127.0.0.1 caf\uFFFD\n# \uFFFD \uFFFD\uFFFDz 中\n");
  EXPECT_EQ(read_backup(context_, "./history//hosts-19700101T000000Z").error(),
            "读取备份文件失败: history/hosts-19700101T000000Z: No such file or directory (os "
            "error 2)");
}

// What killed writers left (ZUN's own temporary names, untouched for a minute) goes at the next
// save; newer ones, and anything else, stay.
TEST_F(BackupsTest, LeftoversOfKilledWritersGoAtTheNextSave) {
  store("[]");
  ASSERT_TRUE(keep_written_hosts(context_, "mine", at(kStart)));
  const auto age = [](const std::string& path, int seconds) {
    const auto when = system_clock::to_time_t(system_clock::now()) - seconds;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  };
  const std::string data = parent_directory(data_json_path(context_));
  const std::vector<std::string> stale = {
      data + "/.data.json.zun-0123456789ab",
      backup("history/.hosts-20261216T025600Z.zun-a1b2c3d4e5f6"),
      backup("external/.hosts-20261216T025600Z-001.zun-a1b2c3d4e5f6"),
      backup(".data.json.unreadable-20261216T025600Z.zun-a1b2c3d4e5f6"),
      backup(".hosts.last-write.zun-a1b2c3d4e5f6")};
  const std::vector<std::string> kept = {
      data + "/.data.json.zun-fedcba987654",  // a minute has not passed
      data + "/.data.json.zun-0123",          // not a name ZUN gives
      data + "/.notes.zun-0123456789ab",      // not a temporary of data.json
      backup("history/notes.txt")};
  ASSERT_TRUE(std::filesystem::create_directories(backup("external")));
  for (const auto& path : stale) {
    test::write_all(path, std::string(1000, 'x'));
    age(path, 61);
  }
  for (const auto& path : kept) {
    test::write_all(path, "y");
    age(path, 30);
  }
  age(kept[1], 3600);
  age(kept[2], 3600);
  age(kept[3], 3600);
  store(R"([{"status":"on","content":"10.0.0.1 a"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  for (const auto& path : stale) EXPECT_FALSE(test::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(test::exists(path)) << path;
}

// Temporary files of data.json and of the backups have no name until the moment before their
// rename, where the file system allows that: a writer killed before then leaves nothing.
class UnnamedTempTest : public BackupsTest {
 protected:
  void SetUp() override {
    BackupsTest::SetUp();
    const int fd = ::open(home_.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) GTEST_SKIP() << "this file system refuses unnamed files";
    ::close(fd);
    watched_ = {parent_directory(data_json_path(context_)), backup_dir_path(context_),
                backup("history"), backup("external")};
    seen_.clear();
    temp_file_test_hooks.before_commit = [] {
      for (const auto& folder : watched_) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
          seen_.push_back(e.path().string());
        }
      }
      ++commits_;
    };
  }
  void TearDown() override {
    temp_file_test_hooks = {};
    BackupsTest::TearDown();
  }
  static inline std::vector<std::string> watched_;
  static inline std::vector<std::string> seen_;
  static inline int commits_ = 0;
};

TEST_F(UnnamedTempTest, NoTemporaryFileHasANameWhileItIsWritten) {
  test::write_all(context_.hosts_path, "# system\n");
  commits_ = 0;
  store(R"([{"status":"on","content":"10.0.0.1 a"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  test::write_all(context_.hosts_path, "changed by hand\n");
  ASSERT_TRUE(keep_unreadable_data_json(context_, "\xFF", at(kStart)));
  store(R"([{"status":"on","content":"10.0.0.2 b"}])");
  ASSERT_TRUE(apply_system_hosts(context_));
  EXPECT_GE(commits_, 6);  // data.json twice, the original, history twice, an outside change, …
  for (const auto& path : seen_) EXPECT_EQ(path.find(".zun-"), std::string::npos) << path;
}

}  // namespace
}  // namespace zun
