// What a writer of the system hosts file leaves when it is stopped midway, and what the next
// command makes of it: a write in place cut off (tmp/hosts_pending), a save killed between
// data.json and the hosts file (tmp/hosts_next), a write that fails for want of space.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "backups.h"
#include "entry_changes.h"
#include "entry_store.h"
#include "file_io.h"
#include "hosts_text.h"
#include "hosts_write_records.h"
#include "os_error.h"
#include "system_hosts.h"
#include "temp_home.h"

namespace zun {
namespace {

namespace fs = std::filesystem;

struct CutOffCase {
  const char* name;
  const char* current;  // what the file holds
  const char* before;   // the old text, as the record summarises it; nullptr: an older record
  bool old_text_kept;   // the old text's bytes can be found in the backup folder
  bool finish;
  friend void PrintTo(const CutOffCase& c, std::ostream* os) { *os << c.name; }
};

class CutOffTest : public ::testing::TestWithParam<CutOffCase> {};

// The write of "new text, longer" over "old text".
TEST_P(CutOffTest, FinishesOnlyWhatACutOffWriteCanLeave) {
  const CutOffCase& c = GetParam();
  PendingHostsWrite pending{"new text, longer", std::nullopt};
  if (c.before != nullptr) pending.before = TextSummary::of(c.before);
  bool asked = false;
  const auto old_text = [&]() -> std::optional<std::string> {
    asked = true;
    if (!c.old_text_kept) return std::nullopt;
    return std::string(c.before);
  };
  EXPECT_EQ(cut_off_write_can_leave(c.current, pending, old_text), c.finish);
  // The old text's bytes are looked for only for a file of its size.
  if (c.before != nullptr &&
      std::string_view(c.current).size() != std::string_view(c.before).size()) {
    EXPECT_FALSE(asked);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutOffTest,
    ::testing::Values(
        CutOffCase{"cut_before_the_first_byte", "", "old text", false, true},
        CutOffCase{"a_prefix_of_the_new_text", "new te", "old text", false, true},
        CutOffCase{"the_whole_new_text", "new text, longer", "old text", false, true},
        CutOffCase{"the_old_text", "old text", "old text", false, true},
        CutOffCase{"new_bytes_over_the_old_ones", "new text, ld more words",
                   "old text and more words", true, true},
        CutOffCase{"new_prefix_then_the_rest_of_the_old", "newtext", "oldtext", true, true},
        CutOffCase{"same_size_but_not_the_rest_of_the_old", "newtexX", "oldtext", true, false},
        CutOffCase{"same_size_old_text_not_kept", "newtext", "oldtext", false, false},
        CutOffCase{"another_programs_text", "# by hand\n", "old text", true, false},
        CutOffCase{"the_new_text_with_more_after_it", "new text, longer!", "old text", true, false},
        CutOffCase{"an_older_record_finishes_over_anything", "# by hand\n", nullptr, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

class InterruptedWriteTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    hosts_write_test_hooks.in_place_only = true;
  }
  void TearDown() override {
    hosts_write_test_hooks = {};
    TempHome::TearDown();
  }
  static Json one_entry(const std::string& id, const std::string& content) {
    return {{"id", id}, {"name", id}, {"status", "on"}, {"content", content}};
  }
  std::string hosts() const { return test::read_all(context_.hosts_path); }
  std::string composed() const { return compose_hosts_text(context_).value(); }
  std::string pending() const { return pending_hosts_write_path(context_); }
  std::string announced() const { return announced_hosts_write_path(context_); }
  std::vector<std::string> external() const {
    std::vector<std::string> texts;
    const std::string folder = context_.data_dir + "/backup/external";
    if (!fs::exists(folder)) return texts;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (!e.path().filename().string().starts_with(".")) {
        texts.push_back(test::read_all(e.path().string()));
      }
    }
    return texts;
  }
};

// A writer cut off after the record, then another program wrote the file.
TEST_F(InterruptedWriteTest, AnotherProgramsTextIsNeverOverwrittenByAPendingWrite) {
  ASSERT_TRUE(write_data_json(context_, one_entry("a", "10.0.0.1 a.test")));
  ASSERT_TRUE(
      record_pending_hosts_write(context_, "10.0.0.2 b.test", TextSummary::of("10.0.0.1 a.test")));
  test::write_all(context_.hosts_path, "# written by hand\n");
  // A reader leaves it in place, keeps it and drops the record.
  EXPECT_EQ(read_file(context_).value(), "# written by hand\n");
  EXPECT_FALSE(test::exists(pending()));
  EXPECT_EQ(external(), std::vector<std::string>{"# written by hand\n"});
  // The next save writes the composed text, as after any outside change, keeping it once.
  ASSERT_TRUE(write_data_json(context_, one_entry("c", "10.0.0.3 c.test")));
  EXPECT_EQ(hosts(), composed());
  EXPECT_EQ(external(), std::vector<std::string>{"# written by hand\n"});
}

TEST_F(InterruptedWriteTest, AWriterFindingAnotherProgramsTextKeepsItOnceAndWrites) {
  ASSERT_TRUE(write_data_json(context_, one_entry("a", "10.0.0.1 a.test")));
  ASSERT_TRUE(
      record_pending_hosts_write(context_, "10.0.0.2 b.test", TextSummary::of("10.0.0.1 a.test")));
  test::write_all(context_.hosts_path, "# written by hand\n");
  ASSERT_TRUE(write_data_json(context_, one_entry("c", "10.0.0.3 c.test")));
  EXPECT_EQ(hosts(), composed());
  EXPECT_EQ(external(), std::vector<std::string>{"# written by hand\n"});
  EXPECT_FALSE(test::exists(pending()));
}

TEST_F(InterruptedWriteTest, ACutOffWriteIsFinishedAndNeverKeptAsAnOutsideText) {
  ASSERT_TRUE(write_data_json(context_, one_entry("a", "10.0.0.1 a.test")));
  const std::string text = "10.0.0.1 a.test\n10.0.0.2 b.test";
  // Cut after the first line, or before the first byte.
  for (const std::string& left : {text.substr(0, 16), std::string(), hosts()}) {
    test::write_all(context_.hosts_path, left);
    ASSERT_TRUE(record_pending_hosts_write(context_, text, TextSummary::of("10.0.0.1 a.test")));
    EXPECT_EQ(read_file(context_).value(), text);
    EXPECT_FALSE(test::exists(pending()));
  }
  EXPECT_EQ(external(), std::vector<std::string>{});
}

// Killed after data.json was replaced and before the hosts file was written.
TEST_F(InterruptedWriteTest, TheNextReaderMakesTheHostsFileFollowTheStore) {
  ASSERT_TRUE(write_data_json(context_, one_entry("a", "10.0.0.1 a.test")));
  const std::string owed = "10.0.0.2 b.test";
  ASSERT_TRUE(announce_hosts_write(context_, owed));
  ASSERT_TRUE(save_data_json(context_, Json::array({one_entry("b", owed)})));
  EXPECT_EQ(hosts(), "10.0.0.1 a.test");
  EXPECT_EQ(read_file(context_).value(), owed);
  EXPECT_FALSE(test::exists(announced()));
  EXPECT_EQ(external(), std::vector<std::string>{});
  // With nothing announced, a reader writes nothing.
  ASSERT_TRUE(save_data_json(context_, Json::array({one_entry("c", "10.0.0.3 c.test")})));
  EXPECT_EQ(read_file(context_).value(), owed);
}

TEST_F(InterruptedWriteTest, AnOutsideChangeIsKeptBeforeTheOwedWrite) {
  ASSERT_TRUE(write_data_json(context_, one_entry("a", "10.0.0.1 a.test")));
  ASSERT_TRUE(announce_hosts_write(context_, "10.0.0.2 b.test"));
  ASSERT_TRUE(save_data_json(context_, Json::array({one_entry("b", "10.0.0.2 b.test")})));
  test::write_all(context_.hosts_path, "# by hand\n");
  EXPECT_EQ(read_file(context_).value(), "10.0.0.2 b.test");
  EXPECT_EQ(external(), std::vector<std::string>{"# by hand\n"});
}

// Killed after the hosts file was written and before the write was recorded: the next save,
// whatever it writes, does not take ZUN's own text for another program's.
TEST_F(InterruptedWriteTest, ATextWrittenButNotRecordedIsNeverKeptAsAnOutsideText) {
  hosts_write_test_hooks.in_place_only = false;
  ASSERT_TRUE(write_data_json(context_, one_entry("a", "10.0.0.1 a.test")));
  ASSERT_TRUE(announce_hosts_write(context_, "10.0.0.2 b.test"));
  ASSERT_TRUE(save_data_json(context_, Json::array({one_entry("b", "10.0.0.2 b.test")})));
  test::write_all(context_.hosts_path, "10.0.0.2 b.test");
  ASSERT_TRUE(write_data_json(context_, one_entry("c", "10.0.0.3 c.test")));
  EXPECT_EQ(hosts(), composed());
  EXPECT_EQ(external(), std::vector<std::string>{});
  EXPECT_FALSE(test::exists(announced()));
}

TEST_F(InterruptedWriteTest, WhatAKilledRecorderLeftInTmpIsRemoved) {
  const std::string left = context_.data_dir + "/tmp/.hosts_pending.zun-0123456789ab";
  const std::string fresh = context_.data_dir + "/tmp/.hosts_pending.zun-ba9876543210";
  test::write_all(left, std::string(4096, 'x'));
  test::write_all(fresh, "still being written");
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  fs::last_write_time(left, old);
  ASSERT_TRUE(write_data_json(context_, one_entry("a", "10.0.0.1 a.test")));
  EXPECT_FALSE(test::exists(left));
  EXPECT_TRUE(test::exists(fresh));
}

// A hosts file on a file system of its own that the new text does not fit: a real tmpfs of 64 KiB
// in a private mount namespace, in a child process.
TEST_F(InterruptedWriteTest, AWriteThatFailsMidwayPutsTheOldTextBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
  const std::string small = home_ + "/small";
  fs::create_directories(small);
  const std::string old_text = std::string(40000, 'o') + "\n";
  const std::string new_text = std::string(100000, 'n') + "\n";
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    // 0: done; 1: no namespace or mount here; 2: the write did not fail; 3: the file is not the
    // old text; 4: the record was left.
    int code = 0;
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
      code = 1;
    } else {
      Context context = context_;
      context.hosts_path = small + "/hosts";
      test::write_all(context.hosts_path, old_text);
      const auto written = apply_system_hosts(context, Json::array({one_entry("a", new_text)}));
      const std::string error = written ? std::string() : written.error();
      (void)!::write(report[1], error.data(), error.size());
      if (written) {
        code = 2;
      } else if (test::read_all(context.hosts_path) != old_text) {
        code = 3;
      } else if (test::exists(pending_hosts_write_path(context))) {
        code = 4;
      }
    }
    ::_exit(code);
  }
  ::close(report[1]);
  std::string error;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 1) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(error, os_error_text(ENOSPC));
}

}  // namespace
}  // namespace zun
