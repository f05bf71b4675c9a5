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

struct HistoryCase {
  const char* name;
  std::vector<std::pair<long long, std::string>> writes;  // seconds after kStart, text
  std::vector<std::pair<long long, std::string>> kept;    // the same for what history holds
  friend void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }
};

class HistoryTest : public BackupsTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryTest, KeepsWrittenTexts) {
  for (const auto& [offset, text] : GetParam().writes) {
    ASSERT_TRUE(keep_written_hosts(context_, text, at(kStart + offset) + 500ms));
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& [offset, text] : GetParam().kept) {
    expected.emplace_back(version_name(kStart + offset), text);
  }
  EXPECT_EQ(versions("history"), expected);
  EXPECT_EQ(mode_of(backup("history")), 0700u);
  EXPECT_EQ(mode_of(backup("history/" + expected.back().first)), 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTest,
    ::testing::Values(
        HistoryCase{"burst_within_a_minute_is_one_version_with_the_last_text",
                    {{0, "a"}, {30, "b"}, {59, "c"}},
                    {{59, "c"}}},
        HistoryCase{"a_version_a_minute_old_stays",
                    {{0, "a"}, {60, "b"}, {100, "c"}},
                    {{0, "a"}, {100, "c"}}},
        HistoryCase{"an_equal_text_adds_nothing", {{0, "a"}, {5, "a"}, {500, "a"}}, {{0, "a"}}},
        HistoryCase{"one_second_twice", {{0, "a"}, {0, "b"}}, {{0, "b"}}},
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
  EXPECT_EQ(test::read_all(backup("hosts.original")), "theirs 1");
}

TEST_F(BackupsTest, ListIsNewestFirstWithTimesAndSizes) {
  EXPECT_EQ(list_backups(context_).value(), OrderedJson::array());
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

}  // namespace
}  // namespace zun
