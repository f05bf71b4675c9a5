/*
 * Exercises saving, switching, changing and deleting entries, and follows each change through
 * data.json, the system hosts file, the log and the backups. A change reads the stored list,
 * alters it, writes data.json and then writes the contents of the entries that are on to the hosts
 * file, in list order. The list is also held in memory between changes, so several tests write
 * data.json behind the program's back to see that it is read again. Failure tests check how far a
 * change got: an error before the store write leaves store, hosts file and log alone, while a
 * hosts error comes after the entry is stored.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "backups.h"
#include "entry_changes.h"
#include "entry_store.h"
#include "settings_store.h"
#include "temp_home.h"

namespace zun {
namespace {

class EntryChangesTest : public test::TempHome {
 protected:
  // The hosts file starts out present and empty, so what hosts() returns later was written by a
  // save or by the test itself.
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    test::write_all(context_.hosts_path, "");
  }
  Json stored() const { return Json::parse(test::read_all(data_json_path(context_))); }
  // Writes the file directly, not through the code under test. To that code the result looks like
  // a change by another program, which makes this helper usable for resetting the store in the
  // middle of a test.
  void store(const char* entries) const {
    test::write_all(data_json_path(context_), Json::parse(entries).dump());
  }
  std::string hosts() const { return test::read_all(context_.hosts_path); }
  std::string log() const { return test::read_all(log_file_path(context_)); }
  // Starts from the defaults so that this one option is what differs. A failing ASSERT here leaves
  // the helper, not the test that called it.
  void set_remove_duplicates(bool on) const {
    Config config = default_config(context_);
    config.advanced.removeDuplicates = on;
    ASSERT_TRUE(write_config(context_, config));
  }
};

TEST_F(EntryChangesTest, FirstSaveCreatesTheStoreAndWritesTheHostsFile) {
  ASSERT_TRUE(write_data_json(
      context_, Json::parse(R"({"id":"a","name":"n","content":"1.1.1.1 x","status":"on"})")));
  EXPECT_EQ(stored(),
            Json::parse(R"([{"id":"a","name":"n","content":"1.1.1.1 x","status":"on"}])"));
  EXPECT_EQ(hosts(), "1.1.1.1 x");
  const std::string text = log();
  // Positions in the log stand for order in time: the entry change is logged first, then the store
  // write, then the hosts write.
  EXPECT_LT(text.find("数据添加完成"), text.find("data.json文件写入成功"));
  EXPECT_LT(text.find("data.json文件写入成功"), text.find("系统hosts文件写入成功"));
}

TEST_F(EntryChangesTest, SaveReplacesFirstMatchInPlaceWhole) {
  // Two entries share the id a. The first is replaced where it stands and loses its member extra,
  // since the given entry is not merged into it; the second stays.
  store(R"([{"id":"a","extra":1,"content":"old"},{"id":"b"},{"id":"a","content":"second"}])");
  ASSERT_TRUE(
      write_data_json(context_, Json::parse(R"({"id":"a","content":"new","status":"on"})")));
  EXPECT_EQ(stored(), Json::parse(R"([{"id":"a","content":"new","status":"on"},{"id":"b"},)"
                                  R"({"id":"a","content":"second"}])"));
  EXPECT_NE(log().find("数据更新完成"), std::string::npos);
}

TEST_F(EntryChangesTest, IdComparisonIsJsonEquality) {
  // The text "1" passes over the number 1 and matches the third entry. The save without an id
  // replaces the second entry, which has none either; the result still has no id, so the array
  // [1,2] then replaces it in turn.
  store(R"([{"id":1},{"name":"no id"},{"id":"1"}])");
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"1","v":1})")));
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"v":2})")));  // matches the missing id
  ASSERT_TRUE(write_data_json(context_, Json::parse("[1,2]")));       // not an object: null id
  EXPECT_EQ(stored(), Json::parse(R"([{"id":1},[1,2],{"id":"1","v":1}])"));
}

TEST_F(EntryChangesTest, RemoveDuplicatesCleansEveryEntryWhenOn) {
  // This entry is not the one being saved and is switched off, yet its text is cleaned too:
  // "x\nx\n\n" becomes "x", losing the repeated line and the blank end. Being off, it stays out of
  // the hosts file.
  store(R"([{"id":"other","content":"x\nx\n\n","status":"off"}])");
  set_remove_duplicates(true);
  ASSERT_TRUE(
      write_data_json(context_, Json::parse(R"({"id":"a","content":"y\ny","status":"on"})")));
  EXPECT_EQ(stored()[0]["content"], "x");
  EXPECT_EQ(stored()[1]["content"], "y");
  EXPECT_EQ(hosts(), "y");
}

TEST_F(EntryChangesTest, UnreadableSettingsSkipTheCleaning) {
  set_remove_duplicates(true);
  // Overwrites the settings that had the option on with an object that has no members. The save
  // must still succeed, with the text left as typed.
  test::write_all(config_json_path(context_), "{}");
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"a","content":"y\ny"})")));
  EXPECT_EQ(stored()[0]["content"], "y\ny");
}

// Between saves the list stays in memory; a data.json that anyone else changed since is read
// again, whether rewritten in place or replaced by another file of the very same size.
TEST_F(EntryChangesTest, AStoreChangedByAnotherWriterBetweenSavesIsReadAgain) {
  const std::string path = data_json_path(context_);
  // The first way keeps the same file and changes its bytes; the second puts a different file
  // under the same path. A check that looks at one trait of the file could miss one of the two.
  const std::function<void(const std::string&)> ways[] = {
      [&](const std::string& text) { test::write_all(path, text); },
      [&](const std::string& text) {
        test::write_all(path + ".other", text);
        std::filesystem::rename(path + ".other", path);
      },
  };
  for (const auto& change : ways) {
    ASSERT_TRUE(
        write_data_json(context_, Json::parse(R"({"id":"a","content":"1","status":"on"})")));
    // Another program puts an entry of its own in, keeping the file's size where it can.
    std::string other = Json::parse(R"([{"id":"z","content":"9","status":"on"}])").dump(2);
    // Spaces after the closing bracket are legal JSON, so padding evens out the size without
    // changing the list. A longer text cannot be evened out and is written as it is.
    const auto size = std::filesystem::file_size(path);
    if (other.size() < size) other.append(size - other.size(), ' ');
    change(other);
    ASSERT_TRUE(
        write_data_json(context_, Json::parse(R"({"id":"b","content":"2","status":"on"})")));
    // Entry a is gone because the other program's list no longer had it. Had the list in memory
    // been used, a would be back and z lost.
    EXPECT_EQ(stored(), Json::parse(R"([{"id":"z","content":"9","status":"on"},)"
                                    R"({"id":"b","content":"2","status":"on"}])"));
    EXPECT_EQ(hosts(), "9\n2");
    // Empties the store so that the second way starts from the same state as the first.
    store("[]");
  }
}

// Another program changes an entry between two saves of it from this process: the save goes
// through, and the other program's text stays as an entry of its own, switched off.
TEST_F(EntryChangesTest, AnotherWritersTextOfTheSavedEntryIsKeptAsANewEntry) {
  const std::string path = data_json_path(context_);
  struct Case {
    const char* name;
    const char* elsewhere;  // the store as the other program leaves it
    bool kept;
  };
  // A copy is expected when the stored text differs both from the one this process saved last,
  // "1", and from the one it is about to save, "12". The third row leaves a at "1" and the fourth
  // already has "12", so there is nothing to rescue in either.
  const Case cases[] = {
      {"the entry's text changed", R"([{"id":"a","name":"dev","content":"9","status":"on"}])",
       true},
      {"changed, and a copy's name already taken",
       R"([{"id":"a","name":"dev","content":"9","status":"on"},)"
       R"j({"id":"c","name":"dev (外部修改)","content":"","status":"off"}])j",
       true},
      {"another entry changed",
       R"([{"id":"a","name":"dev","content":"1","status":"on"},{"id":"z","content":"9"}])", false},
      {"changed to the text being saved",
       R"([{"id":"a","name":"dev","content":"12","status":"on"}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset and the save after it make "1" the text this process knows for entry a, whatever
    // the row before left behind.
    store("[]");
    ASSERT_TRUE(write_data_json(
        context_, Json::parse(R"({"id":"a","name":"dev","content":"1","status":"on"})")));
    test::write_all(path, Json::parse(c.elsewhere).dump(2));
    ASSERT_TRUE(write_data_json(
        context_, Json::parse(R"({"id":"a","name":"dev","content":"12","status":"on"})")));

    const Json now = stored();
    const Json before = Json::parse(c.elsewhere);
    // The saved entry replaces its match and adds nothing to the count, so growth by one means a
    // copy: in the second row two entries become three.
    ASSERT_EQ(now.size(), before.size() + (c.kept ? 1 : 0)) << now.dump();
    EXPECT_EQ(now[0], Json::parse(R"({"id":"a","name":"dev","content":"12","status":"on"})"));
    if (!c.kept) continue;
    // The copy goes to the end of the list, so the saved entry keeps its place at index 0.
    const Json& copy = now.back();
    EXPECT_EQ(copy["content"], "9");
    EXPECT_EQ(copy["status"], "off");
    // With one entry stored the plain suffix is free. In the second row entry c already has that
    // name, so the copy's suffix gets the number 2.
    EXPECT_EQ(copy["name"], before.size() == 1 ? "dev (外部修改)" : "dev (外部修改 2)");
    // 36 characters is the length of a UUID in text form. The copy needs an id of its own, or
    // later saves of a could not tell the two apart.
    EXPECT_EQ(copy["id"].get<std::string>().size(), 36u);
    EXPECT_NE(copy["id"], "a");
    EXPECT_EQ(hosts(), "12");
    EXPECT_NE(log().find("另一程序修改的条目已另存为: " + copy["name"].get<std::string>()),
              std::string::npos);
  }
}

// A change that fails keeps nothing of itself in memory for the next one.
// A save that keeps what a refresh fetched: the stored text and bookkeeping of the same address
// win over the ones given; a new address, a local entry or a new entry take what is given.
TEST_F(EntryChangesTest, KeepingFetchedMembersKeepsThemOnlyForTheSameAddress) {
  // In the first row content, etag and lastRefresh come from the store, while the name b comes
  // from the save. The given lastError "x" is dropped because the stored entry has none: a missing
  // stored member wins as well. In the second row the address differs, so even the stored etag
  // goes.
  struct Case {
    const char* name;
    const char* stored;
    const char* saved;
    const char* expected;
  } cases[] = {
      {"same address",
       R"([{"id":"r","url":"u1","content":"fetched","etag":"e2","lastRefresh":"t2","name":"a"}])",
       R"({"id":"r","url":"u1","content":"old","etag":"e1","lastError":"x","name":"b"})",
       R"([{"id":"r","url":"u1","content":"fetched","etag":"e2","name":"b","lastRefresh":"t2"}])"},
      {"new address", R"([{"id":"r","url":"u1","content":"fetched","etag":"e2"}])",
       R"({"id":"r","url":"u2","content":"old"})", R"([{"id":"r","url":"u2","content":"old"}])"},
      {"local entry", R"([{"id":"l","content":"stored"}])", R"({"id":"l","content":"typed"})",
       R"([{"id":"l","content":"typed"}])"},
      {"new entry", R"([])", R"({"id":"r","url":"u1","content":""})",
       R"([{"id":"r","url":"u1","content":""}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.stored);
    ASSERT_TRUE(write_data_json(context_, Json::parse(c.saved), true));
    EXPECT_EQ(stored(), Json::parse(c.expected));
  }
  // Without the flag the entry is saved as given.
  store(cases[0].stored);
  // The third argument is left out here, so the older content "old", etag "e1" and the lastError
  // are stored just as they were given.
  ASSERT_TRUE(write_data_json(context_, Json::parse(cases[0].saved)));
  EXPECT_EQ(stored()[0], Json::parse(cases[0].saved));
}

TEST_F(EntryChangesTest, AFailedSaveLeavesNothingBehindForTheNext) {
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"a","content":"1","status":"on"})")));
  // The byte 0xFF is not UTF-8, so this entry cannot be written as JSON text. It is built by hand
  // because a JSON parser would refuse it before the save was reached.
  EXPECT_FALSE(write_data_json(context_, Json{{"id", "bad"}, {"content", "\xFF"}}));
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"b","content":"2","status":"on"})")));
  // The entry called bad would show up here if the failed save had left it in the list held in
  // memory.
  EXPECT_EQ(stored(), Json::parse(R"([{"id":"a","content":"1","status":"on"},)"
                                  R"({"id":"b","content":"2","status":"on"}])"));
  ASSERT_TRUE(delete_data_json_cmd(context_, "a"));
  // The same check for a delete: a save from a list that still held a would bring it back.
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"c","content":"3","status":"on"})")));
  EXPECT_EQ(stored(), Json::parse(R"([{"id":"b","content":"2","status":"on"},)"
                                  R"({"id":"c","content":"3","status":"on"}])"));
  EXPECT_EQ(hosts(), "2\n3");
}

TEST_F(EntryChangesTest, DeleteRemovesEveryStringMatch) {
  // Both entries whose id is the text "a" go. The last one has a list holding "a" as its id, which
  // is not that text, so it stays.
  store(R"([{"id":"a","status":"on","content":"A"},{"id":"b","status":"on","content":"B"},)"
        R"({"id":"a"},{"id":["a"]}])");
  ASSERT_TRUE(delete_data_json_cmd(context_, "a"));
  EXPECT_EQ(stored(), Json::parse(R"([{"id":"b","status":"on","content":"B"},{"id":["a"]}])"));
  EXPECT_EQ(hosts(), "B");
  EXPECT_NE(log().find("数据删除完成: a\n"), std::string::npos);
}

TEST_F(EntryChangesTest, DeletingTheLastEntryLeavesAnEmptyList) {
  store(R"([{"id":"a"}])");
  ASSERT_TRUE(delete_data_json_cmd(context_, "a"));
  // Compares the raw bytes: the file holds an empty list and is neither removed nor left blank.
  EXPECT_EQ(test::read_all(data_json_path(context_)), "[]");
}

TEST_F(EntryChangesTest, DeleteOfUnknownIdTouchesNothing) {
  store(R"([{"id":"a","status":"on","content":"A"}])");
  // The stored entry is on, so any hosts write would replace this marker with "A".
  test::write_all(context_.hosts_path, "untouched");
  const std::string before = test::read_all(data_json_path(context_));
  EXPECT_EQ(delete_data_json_cmd(context_, "zz").error(), "未找到ID为 zz 的数据");
  EXPECT_EQ(test::read_all(data_json_path(context_)), before);
  EXPECT_EQ(hosts(), "untouched");
  EXPECT_EQ(log(), "");
}

TEST_F(EntryChangesTest, StoreThatIsNotAnArrayIsRefused) {
  store("{}");
  // The given entry is an empty object, which is acceptable by itself; the refusal is about the
  // store being an object where a list is needed.
  EXPECT_EQ(write_data_json(context_, Json::object()).error(), "data.json 不是有效的数组格式");
  EXPECT_EQ(delete_data_json_cmd(context_, "a").error(), "data.json 不是有效的数组格式");
  // A blank file counts as an empty list and not as a wrong format, so the delete gets as far as
  // looking for the id.
  test::write_all(data_json_path(context_), "");
  EXPECT_EQ(delete_data_json_cmd(context_, "a").error(), "未找到ID为 a 的数据");
}

TEST_F(EntryChangesTest, HostsFailureStillKeepsTheSavedEntry) {
  // The folder of the hosts file does not exist, so that write fails. The caller gets the error,
  // but the store was written before it and is not rolled back.
  context_.hosts_path = home_ + "/no/such/dir/hosts";
  const auto outcome = write_data_json(context_, Json::parse(R"({"id":"a","status":"on"})"));
  EXPECT_EQ(outcome.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(EntryChangesTest, StoreWriteFailureLogsNothingAndLeavesHostsAlone) {
  // Without its folder data.json cannot be created. The hosts write and the log lines come after
  // the store write, so neither happens.
  std::filesystem::remove_all(context_.data_dir + "/data");
  test::write_all(context_.hosts_path, "untouched");
  // The system's text first, as callers look for it, then the file it was about.
  EXPECT_EQ(write_data_json(context_, Json::object()).error(),
            "No such file or directory (os error 2) - 路径: " + data_json_path(context_));
  EXPECT_EQ(hosts(), "untouched");
  EXPECT_EQ(log(), "");
}

// A store that is not UTF-8 reads as the empty list, yet the save that replaces it keeps its bytes.
TEST_F(EntryChangesTest, AStoreThatCannotBeReadIsKeptBeforeASaveReplacesIt) {
  test::write_all(data_json_path(context_), "\xFF");
  // Reading and deleting leave the bad bytes where they are; the save below is what would
  // overwrite them.
  EXPECT_EQ(get_data_json(context_).value(), "[]");
  EXPECT_EQ(delete_data_json_cmd(context_, "a").error(), "未找到ID为 a 的数据");
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"a","status":"on","content":"A"})")));
  EXPECT_EQ(stored(), Json::parse(R"([{"id":"a","status":"on","content":"A"}])"));

  const auto kept = list_backups(context_).value();
  // Other backups may be in the same list, so the kept file is looked up by the start of its name
  // and not by position.
  const auto unreadable = std::find_if(kept.begin(), kept.end(), [](const OrderedJson& file) {
    return file["name"].get<std::string>().starts_with("data.json.unreadable-");
  });
  ASSERT_NE(unreadable, kept.end()) << kept.dump();
  const std::string name = (*unreadable)["name"];
  const std::string path = backup_dir_path(context_) + "/" + name;
  EXPECT_EQ(test::read_all(path), "\xFF");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = log();
  const auto line = text.find("] 无法读取的data.json已备份: backup/" + name + "\n");
  ASSERT_NE(line, std::string::npos) << text;
  // The bytes are put aside before the new entry is added, so no moment exists in which they are
  // in neither place.
  EXPECT_LT(line, text.find("数据添加完成"));

  // Once saved, the store reads again and the next save keeps nothing more.
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"b"})")));
  EXPECT_EQ(list_backups(context_).value().size(), kept.size());
}

TEST_F(EntryChangesTest, AStoreThatCannotBeKeptIsNotReplaced) {
  test::write_all(data_json_path(context_), "\xFF");
  test::write_all(context_.hosts_path, "untouched");
  // A plain file under the folder's name makes the backup fail with "Not a directory". The save
  // gives up at that point, since going on would destroy the one copy of the bytes.
  test::write_all(backup_dir_path(context_), "a file where the folder goes");
  EXPECT_EQ(write_data_json(context_, Json::parse(R"({"id":"a","status":"on"})")).error(),
            "备份无法读取的data.json失败: Not a directory (os error 20)");
  EXPECT_EQ(test::read_all(data_json_path(context_)), "\xFF");
  EXPECT_EQ(hosts(), "untouched");
  EXPECT_EQ(log(), "");
}

TEST_F(EntryChangesTest, ABlankOrReadableStoreKeepsNothing) {
  // Nothing, white space and an empty list all hold no entries that a save could lose. Each pass
  // overwrites the store again, so the save of the pass before has no influence.
  for (const char* before : {"", " \n", "[]"}) {
    test::write_all(data_json_path(context_), before);
    ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"a"})")));
  }
  const auto kept = list_backups(context_).value();
  for (const auto& file : kept) {
    // Backups of other kinds are allowed here; names that begin with data.json are not.
    EXPECT_FALSE(file["name"].get<std::string>().starts_with("data.json")) << file.dump();
  }
  EXPECT_EQ(log().find("无法读取"), std::string::npos);
}

// Moving from one environment to another is one save: one data.json write, one hosts write, with
// no moment where both or neither are on.
TEST_F(EntryChangesTest, SwitchingAGroupMemberOnSwitchesTheOthersOffInTheSameSave) {
  store(R"([{"id":"s","name":"staging","content":"10.0.0.2 api","status":"on","group":"env"},
            {"id":"p","name":"prod","content":"10.0.0.1 api","status":"off","group":"env"},
            {"id":"d","name":"dev","content":"127.0.0.1 dev","status":"on"},
            {"id":"o","name":"other","content":"10.9.9.9 x","status":"on","group":"Env"}])");
  // Switching p on turns s off, since both are in env. Entry d has no group and o is in "Env",
  // which differs in case, so both stay on.
  ASSERT_TRUE(switch_entry(context_, "p", "on"));
  const Json entries = stored();
  EXPECT_EQ(entries[0]["status"], "off");
  EXPECT_EQ(entries[1]["status"], "on");
  EXPECT_EQ(entries[2]["status"], "on");  // no group
  EXPECT_EQ(entries[3]["status"], "on");  // another group: groups are compared exactly
  EXPECT_EQ(hosts(), "10.0.0.1 api\n127.0.0.1 dev\n10.9.9.9 x");
  const std::string text = log();
  // A second write of the store or of the hosts file would add a line and make the count larger
  // than three.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;  // update, data.json, hosts

  // The same through a save of the whole entry, as the window sends it.
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"s","name":"staging",)"
                                                    R"("content":"10.0.0.2 api","status":"on",)"
                                                    R"("group":"env"})")));
  // Saving s with status on has the same effect as the switch: p, on until now, goes off.
  EXPECT_EQ(stored()[0]["status"], "on");
  EXPECT_EQ(stored()[1]["status"], "off");
  // Switching one off leaves the others as they are.
  ASSERT_TRUE(switch_entry(context_, "s", "off"));
  EXPECT_EQ(stored()[0]["status"], "off");
  EXPECT_EQ(stored()[1]["status"], "off");
  // Neither member of env is on any more, so the hosts file has just the two entries outside it. A
  // group may have nothing on.
  EXPECT_EQ(hosts(), "127.0.0.1 dev\n10.9.9.9 x");
}

TEST_F(EntryChangesTest, MembersTheProgramDoesNotKnowSurviveEverySave) {
  store(R"([{"id":"a","name":"a","content":"1.1.1.1 a","status":"off","url":"file:///x",
             "refreshSeconds":60,"note":{"k":[1,2]}},
            {"id":"b","name":"b","content":"2.2.2.2 b","status":"on","group":"g","color":"red"}])");
  // Goes through three routes, a switch, a save of a new entry and a delete. The first changes a
  // itself, and the others rewrite the list around a and b.
  ASSERT_TRUE(switch_entry(context_, "a", "on"));
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"c","name":"c","status":"on"})")));
  ASSERT_TRUE(delete_data_json_cmd(context_, "c"));
  const Json entries = stored();
  EXPECT_EQ(entries[0]["note"], Json::parse(R"({"k":[1,2]})"));
  EXPECT_EQ(entries[0]["url"], "file:///x");
  EXPECT_EQ(entries[0]["refreshSeconds"], 60);
  EXPECT_EQ(entries[0]["status"], "on");
  EXPECT_EQ(entries[1]["color"], "red");
  EXPECT_EQ(entries[1]["group"], "g");
}

// Numbers the writer would give in another form: the store keeps the text it was given, through a
// switch, a save of the entry as the window sends it back (read from the store's own answer), a
// change of another entry and a delete of a third.
TEST_F(EntryChangesTest, NumbersInMembersTheProgramDoesNotKnowComeBackByteForByte) {
  // The indentation is that of the stored file, and the names begin with "a" so that they sort in
  // one run before "content"; a single search can then cover all of them. Read as plain numbers,
  // the long integer would lose digits and 2.50 would come back as 2.5.
  const std::string members = R"("aBig": 123456789012345678901234567890,
    "aExp": 1E2,
    "aList": [
      -0,
      2.50
    ],
    "aZero": -0)";
  test::write_all(data_json_path(context_),
                  "[\n  {\n    " + members +
                      ",\n    \"content\": \"1.1.1.1 a\",\n    \"id\": \"a\",\n    "
                      "\"status\": \"off\"\n  }\n]");
  // Reads the file afresh on each call, so it sees what the step just before it wrote.
  const auto holds_members = [&] {
    return test::read_all(data_json_path(context_)).find(members) != std::string::npos;
  };
  ASSERT_TRUE(switch_entry(context_, "a", "on"));
  EXPECT_TRUE(holds_members()) << test::read_all(data_json_path(context_));
  // Takes the whole round trip of a window: the store's answer is parsed, one member is edited,
  // and the rest is sent back untouched.
  const Json shown = parse_json(get_data_json(context_).value()).value();
  Json edited = shown[0];
  edited["content"] = "1.1.1.2 a";
  ASSERT_TRUE(write_data_json(context_, edited));
  EXPECT_TRUE(holds_members()) << test::read_all(data_json_path(context_));
  ASSERT_TRUE(write_data_json(context_, Json::parse(R"({"id":"b","name":"b"})")));
  // The callback edits the stored entry in place through the reference, and its return value asks
  // for the result to be saved.
  ASSERT_TRUE(change_entry(context_, "b", [](Json& entry) {
    entry["name"] = "b2";
    return EntryUpdate::Save;
  }));
  ASSERT_TRUE(delete_data_json_cmd(context_, "b"));
  EXPECT_TRUE(holds_members()) << test::read_all(data_json_path(context_));
  EXPECT_EQ(hosts(), "1.1.1.2 a");
}

TEST_F(EntryChangesTest, SwitchingRefusesAnUnknownIdOrStatusAndWritesNothing) {
  store(R"([{"id":"a","name":"a","content":"1.1.1.1 a","status":"off"}])");
  const std::string before = test::read_all(data_json_path(context_));
  // Each call has one fault: an unknown id with a valid status, then a known id with an invalid
  // one.
  EXPECT_EQ(switch_entry(context_, "zz", "on").error(), "未找到ID为 zz 的数据");
  EXPECT_EQ(switch_entry(context_, "a", "yes").error(), "状态只能是 on 或 off: yes");
  EXPECT_EQ(test::read_all(data_json_path(context_)), before);
  EXPECT_EQ(hosts(), "");
}

}  // namespace
}  // namespace zun
