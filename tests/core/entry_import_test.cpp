/*
 * Tests importing entries from a file: which formats are recognised, what is refused, and how the
 * imported entries join the stored ones. An import checks the mode, reads the file, sorts usable
 * entries from skipped ones, settles ids, names, switches and groups, and then saves the list once
 * and writes the hosts file. A dry run gives the same answer without the writes. The fixture's
 * helpers store a list, make a file in the temporary home and import it; two parameterised suites
 * run rows of accepted and refused files, and the last tests cover the YAML reader alone.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "entry_changes.h"
#include "entry_import.h"
#include "entry_store.h"
#include "export.h"
#include "file_io.h"
#include "import_file.h"
#include "settings_store.h"
#include "system_hosts.h"
#include "temp_home.h"
#include "yaml_reader.h"

namespace zun {
namespace {

// Entries with every kind of member an export carries: groups, remote bookkeeping, texts that a
// YAML reader could take for something else, numbers and nested values.
const char* kRichEntries = R"([
  {"id":"0f8e5b1c-3a2d-4c6e-9f70-1b2c3d4e5f60","name":"开发","content":"127.0.0.1 dev\r\n::1 dev\n",
   "status":"on","group":"office"},
  {"id":"1f8e5b1c-3a2d-4c6e-9f70-1b2c3d4e5f61","name":"on","content":"","status":"off",
   "group":"office"},
  {"id":"2f8e5b1c-3a2d-4c6e-9f70-1b2c3d4e5f62","name":"remote","content":"0.0.0.0 ads\n\n",
   "status":"on","url":"https://lists.example/hosts","refreshSeconds":3600,
   "lastRefresh":"2026-12-16T12:48:06Z","lastError":"","etag":"\"abc\"","lastModified":"x"},
  {"id":"3f8e5b1c-3a2d-4c6e-9f70-1b2c3d4e5f63","name":"~","content":"a: b\n- c\n#667eea\ttab",
   "status":"off","extra":{"list":[1,2.5,true,null,"0x10"],"nested":{"yes":"no"}}}
])";

// Accepts lower-case version 4 UUIDs: the third group begins with the version digit 4 and the
// fourth with the variant digit 8, 9, a or b.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

class EntryImportTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    ASSERT_TRUE(ensure_default_config(context_, true));
    test::write_all(context_.hosts_path, "");
  }
  Json stored() const { return Json::parse(test::read_all(data_json_path(context_))); }
  // Goes through the program's own save and not through raw bytes, so a later comparison of the
  // file starts from text the program itself wrote. A failing ASSERT leaves just this helper.
  void store(const std::string& entries) const {
    ASSERT_TRUE(save_data_json(context_, Json::parse(entries)));
  }
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::string path = home_ + "/" + name;
    test::write_all(path, bytes);
    return path;
  }
  // Defaults to a real import in append mode; tests name the mode or the dry run where it matters.
  Result<OrderedJson> import(const std::string& path, const char* mode = "append",
                             bool dry_run = false) const {
    return import_entries(context_, path, mode, dry_run);
  }
  // The export of kRichEntries in one form, with the store emptied afterwards.
  std::string exported(const std::string& form) const {
    store(kRichEntries);
    const std::string path = home_ + "/export." + form;
    // An EXPECT, because ASSERT can be used only in functions that return void, and this one
    // returns the path.
    EXPECT_TRUE(export_config_data(context_, path, form));
    // With the store empty no id or name is taken, so an import of the file can give every entry
    // its own back.
    store("[]");
    return path;
  }
  std::string log() const { return test::read_all(log_file_path(context_)); }
};

// Every member comes back; only the switch is off, as for every added entry.
Json switched_off(const char* entries) {
  Json expected = Json::parse(entries);
  // An import does not switch added entries on, so a file from elsewhere has no effect on the
  // hosts file until the user turns an entry on.
  for (auto& entry : expected) entry["status"] = "off";
  return expected;
}

TEST_F(EntryImportTest, ExportsComeBackWithEveryMemberAndTheOrder) {
  for (const std::string form : {"json", "yaml"}) {
    SCOPED_TRACE(form);
    const std::string path = exported(form);
    const auto answer = import(path);
    ASSERT_TRUE(answer) << answer.error();
    // Both forms are held to the same list, so the YAML route must keep texts such as "on", "~"
    // and "0x10" as texts, and 2.5, true and null as what they are.
    EXPECT_EQ(stored(), switched_off(kRichEntries));
    EXPECT_EQ((*answer)["added"].size(), 4u);
    EXPECT_EQ((*answer)["added"][0], "0f8e5b1c-3a2d-4c6e-9f70-1b2c3d4e5f60");
    EXPECT_EQ((*answer)["skipped"], OrderedJson::array());
  }
}

// One accepted file. Rows pair a file name with bytes that need not suit its extension, to show
// that the content decides.
struct FormatCase {
  const char* name;
  const char* file_name;
  std::string bytes;
  std::string expected;  // the stored list after importing into an empty store; ids left out
  // GoogleTest finds this function by the argument's type and prints the row's name in place of
  // the struct's raw bytes.
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class ImportFormatTest : public EntryImportTest,
                         public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ImportFormatTest, ReadsByContent) {
  const auto& c = GetParam();
  const auto answer = import(file(c.file_name, c.bytes));
  ASSERT_TRUE(answer) << answer.error();
  // The id is checked to be a text and then removed, because a row whose file gives none receives
  // a made-up one that no fixed expectation could match.
  Json entries = stored();
  for (auto& entry : entries) {
    EXPECT_TRUE(entry["id"].is_string());
    entry.erase("id");
  }
  EXPECT_EQ(entries, Json::parse(c.expected));
}

// The file name matters in the rows that hold hosts text: the whole text becomes one entry named
// after the file, with line ends and comments kept. The function at the end turns row names into
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImportFormatTest,
    ::testing::Values(
        FormatCase{"EntryArray", "list.hosts",
                   R"([{"id":"x","name":"a","content":"1.1.1.1 a","status":"on","group":"g"}])",
                   R"([{"name":"a","content":"1.1.1.1 a","status":"off","group":"g"}])"},
        FormatCase{"YamlEntryList", "list.json",
                   "# hand written\n- name: a\n  content: |\n    1.1.1.1 a\n  status: on\n",
                   R"([{"name":"a","content":"1.1.1.1 a\n","status":"off"}])"},
        FormatCase{"JsonInYamlFlowStyle", "flow.txt", "[{name: 'a', content: 'x'}]",
                   R"([{"name":"a","content":"x","status":"off"}])"},
        FormatCase{"HostsFileNamedAfterTheFile", "office.hosts.txt",
                   "# office\r\n10.0.0.1 intranet\r\nfe80::1%lo0 local\r\n",
                   R"([{"name":"office.hosts","content":"# office\r\n10.0.0.1 intranet\r\n)"
                   R"(fe80::1%lo0 local\r\n","status":"off"}])"},
        FormatCase{"HostsFileWithoutExtension", "hosts", "::1 localhost",
                   R"([{"name":"hosts","content":"::1 localhost","status":"off"}])"},
        FormatCase{"HiddenFileKeepsItsDot", ".blocklist", "0.0.0.0 ads.example # ads: x\n",
                   R"([{"name":".blocklist","content":"0.0.0.0 ads.example # ads: x\n",)"
                   R"("status":"off"}])"},
        FormatCase{"EmptyFileIsAnEmptyHostsText", "empty.txt", "",
                   R"([{"name":"empty","content":"","status":"off"}])"},
        FormatCase{"ByteOrderMarkIsDropped", "bom.txt",
                   "\xEF\xBB\xBF"
                   "1.2.3.4 x",
                   R"([{"name":"bom","content":"1.2.3.4 x","status":"off"}])"}),
    [](const auto& row) { return std::string(row.param.name); });

// The path comes from a function and not from a constant, because the rows are set up before the
// test's temporary home exists.
struct RefusalCase {
  const char* name;
  std::function<std::string(const std::string& home)> make;  // the path to import
  std::string error;                                         // the start of the error text
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class ImportRefusalTest : public EntryImportTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// A free function, since the functions in the rows below get just the home path and have no
// fixture to call.
std::string write_file(const std::string& home, const std::string& name, const std::string& bytes) {
  test::write_all(home + "/" + name, bytes);
  return home + "/" + name;
}

// Gives entries n0, n1 and so on, without ids, so the import has to make up an id for each.
std::string entry_list(std::size_t count) {
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(
        {{"name", "n" + std::to_string(i)}, {"content", "1.1.1.1 h" + std::to_string(i)}});
  }
  return list.dump();
}

TEST_P(ImportRefusalTest, RefusedAndNothingChanged) {
  const auto& c = GetParam();
  store(R"([{"id":"a","name":"kept","content":"1.1.1.1 k","status":"on"}])");
  const std::string before = test::read_all(data_json_path(context_));
  const std::string path = c.make(home_);
  // Both runs must give the same refusal. The dry run goes first, so the real import also shows
  // that the preview left nothing behind.
  for (const bool dry_run : {true, false}) {
    const auto answer = import(path, "append", dry_run);
    ASSERT_FALSE(answer) << answer->dump();
    // Compares the beginning only, because the text may end in a path in the temporary home or in
    // a parser's own words.
    EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
  }
  EXPECT_EQ(test::read_all(data_json_path(context_)), before);
  EXPECT_EQ(test::read_all(context_.hosts_path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ImportRefusalTest,
    ::testing::Values(
        RefusalCase{"Missing", [](const std::string& h) { return h + "/none.json"; },
                    "读取导入文件失败: No such file or directory (os error 2)"},
        RefusalCase{"Unreadable",
                    [](const std::string& h) {
                      // Taking the permissions away makes the read fail for an ordinary user. Root
                      // ignores them, so there the path points below a plain file, which nobody
                      // can open. The two give different system errors, hence the expected text
                      // that ends at the colon.
                      const std::string path = write_file(h, "locked.json", "[]");
                      ::chmod(path.c_str(), 0);
                      // Root reads any file: a descriptor-less path gives the same refusal.
                      return ::geteuid() == 0 ? h + "/locked.json/x" : path;
                    },
                    "读取导入文件失败: "},
        RefusalCase{"Directory", [](const std::string& h) { return h; }, "导入的路径是目录: "},
        RefusalCase{"FifoWithoutWriter",
                    [](const std::string& h) {
                      // Opening a pipe for reading normally waits for a writer, and none ever
                      // comes here. The import has to notice the file type first or the test would
                      // hang.
                      const std::string path = h + "/pipe";
                      ::mkfifo(path.c_str(), 0600);
                      return path;
                    },
                    "导入的路径不是普通文件: "},
        RefusalCase{"Device", [](const std::string&) { return std::string("/dev/null"); },
                    "导入的路径不是普通文件: "},
        RefusalCase{"LargerThan64MiB",
                    [](const std::string& h) {
                      const std::string path = write_file(h, "big.txt", "");
                      // Stretches the empty file to 67108865 bytes, one more than 64 MiB, without
                      // writing that much data.
                      EXPECT_EQ(::truncate(path.c_str(), (64 << 20) + 1), 0);
                      return path;
                    },
                    "导入文件超过64 MiB: "},
        RefusalCase{"NotUtf8",
                    [](const std::string& h) { return write_file(h, "latin1", "caf\xE9\n"); },
                    "导入文件不是UTF-8文本: "},
        RefusalCase{"SettingsOnlyJson",
                    [](const std::string& h) {
                      // An object with config but no data has the shape of an export that holds no
                      // entries, and gets a message of its own instead of the one for unknown
                      // shapes.
                      return write_file(h, "s.json", R"({"config":{"theme":{}}})");
                    },
                    "导入文件只有设置，没有条目"},
        RefusalCase{"SettingsOnlyYaml",
                    [](const std::string& h) {
                      return write_file(h, "s.yaml", "config:\n  theme:\n    theme: dark\n");
                    },
                    "导入文件只有设置，没有条目"},
        RefusalCase{"ExportWhoseDataIsNoList",
                    [](const std::string& h) {
                      // Here data is present but is an object. An export is accepted only if its
                      // data is a list.
                      return write_file(h, "d.json", R"({"config":{},"data":{"a":1}})");
                    },
                    "导入文件的data不是条目列表"},
        RefusalCase{"ObjectOfAnotherShape",
                    [](const std::string& h) { return write_file(h, "o.json", R"({"a":1})"); },
                    "导入文件不是ZUN的导出，也不是条目列表"},
        RefusalCase{"ListOfNonEntries",
                    [](const std::string& h) { return write_file(h, "n.json", "[1,\"a\",[]]"); },
                    "导入文件的列表里没有条目"},
        RefusalCase{"EntriesWithoutTextMembers",
                    [](const std::string& h) {
                      // These are objects, so the list does hold entries, but neither has a name
                      // or a content. That is told apart from a list of numbers and texts.
                      return write_file(h, "e.yaml", "- id: 1\n  status: on\n- {}\n");
                    },
                    "导入文件的条目没有文本成员"},
        RefusalCase{
            "MoreThan10000Entries",
            [](const std::string& h) { return write_file(h, "many.json", entry_list(10'001)); },
            "导入文件的条目超过10000个: 10001"},
        RefusalCase{"BrokenJson",
                    [](const std::string& h) { return write_file(h, "b.json", "[{\"name\":"); },
                    "导入文件不是有效的JSON: "},
        RefusalCase{"BrokenYaml",
                    [](const std::string& h) {
                      // The bracket opened in the last line is never closed, so the parser reaches
                      // the end of the file inside a list.
                      return write_file(h, "b.yaml", "data:\n- name: a\n  content: [x\n");
                    },
                    "导入文件不是有效的YAML: "},
        RefusalCase{"YamlAliasBomb",
                    [](const std::string& h) {
                      // Nine levels of ten aliases each: 10^10 nodes once expanded.
                      std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
                      // The letters b to j make nine levels, each a list of ten aliases to the
                      // letter before: the first is "b: &b [*a, *a, ...]". The inner loop starts
                      // at 1 because one alias is already in place. With ten values in a, j would
                      // expand to 10 times 10^9 nodes from a very short file.
                      for (char c = 'b'; c <= 'j'; ++c) {
                        const std::string alias = std::string("*") + static_cast<char>(c - 1);
                        text += std::string(1, c) + ": &" + c + " [" + alias;
                        for (int i = 1; i < 10; ++i) text += ", " + alias;
                        text += "]\n";
                      }
                      // The empty data list gives the file the shape of an export, so it cannot be
                      // refused for its shape and the expansion itself must be what is stopped.
                      return write_file(h, "bomb.yaml", "data: []\n" + text);
                    },
                    "导入文件不是有效的YAML: "}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EntryImportTest, AnUnknownModeIsRefusedBeforeTheFileIsRead) {
  // The file does not exist. If it were read before the mode was checked, the error would be about
  // the file.
  const auto answer = import(home_ + "/none", "merge");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "不支持的导入方式: merge");
}

TEST_F(EntryImportTest, BadEntriesAreSkippedWithTheirReason) {
  // Seven rows, two of them usable. In the skipped list a name that is missing or not a text is
  // given as "", as for the 5 and for the name 12.
  const auto answer = import(file("mixed.json", R"([
    {"name":"good","content":"1.1.1.1 g"}, 5, {"name":"no text"}, {"name":"","content":""},
    {"name":12,"content":""}, {"content":"x"}, {"name":"n","content":["x"]}])"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["added"].size(), 2u);  // an empty name is a name
  EXPECT_EQ((*answer)["skipped"], OrderedJson::parse(R"([
    {"name":"","reason":"不是条目对象"}, {"name":"no text","reason":"缺少内容"},
    {"name":"","reason":"名称不是文本"},
    {"name":"","reason":"缺少名称"}, {"name":"n","reason":"内容不是文本"}])"));
  // The entries member has one item per row of the file, in file order, skipped rows included,
  // while added holds only the ids that were taken in.
  EXPECT_EQ((*answer)["entries"].size(), 7u);
  EXPECT_EQ((*answer)["entries"][0]["action"], "add");
  EXPECT_EQ((*answer)["entries"][1]["action"], "skip");
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(EntryImportTest, AppendGivesTakenIdsAndNamesNewOnes) {
  // The raw strings here end in )j" because the names contain )" themselves, which would close an
  // ordinary raw string early.
  store(R"j([{"id":"a","name":"dev","content":"old","status":"on"},
            {"id":"b","name":"dev (2)","content":"","status":"off"}])j");
  // Names are settled in file order, against stored and newly added ones. With dev and dev (2)
  // taken, the first becomes dev (3) and the second dev (4). The third asks for dev (3), by now in
  // use, and becomes dev (3) (2); the last turns dev (2) into dev (2) (2).
  const auto answer = import(file("in.json", R"j([
    {"id":"a","name":"dev","content":"1","status":"on"},
    {"id":"a","name":"dev","content":"2"},
    {"id":"c","name":"dev (3)","content":"3"},
    {"id":"99999","name":"root","content":"4"},
    {"id":"d","name":"dev (2)","content":"5"}])j"));
  ASSERT_TRUE(answer) << answer.error();
  const Json entries = stored();
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0]["content"], "old");  // nothing stored changes
  std::vector<std::string> names;
  for (std::size_t i = 2; i < entries.size(); ++i) {
    names.push_back(entries[i]["name"]);
    EXPECT_EQ(entries[i]["status"], "off");
    // Index 2 holds the text "1", index 3 the text "2" and so on: added entries follow the stored
    // ones in file order.
    EXPECT_EQ(entries[i]["content"], std::to_string(i - 1));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"dev (3)", "dev (4)", "dev (3) (2)", "root", "dev (2) (2)"}));
  // Indexes 2 and 3 asked for the stored id a. Index 5 came with the id 99999, which is replaced
  // although no stored entry has it.
  for (const std::size_t i : {2, 3, 5}) {
    EXPECT_TRUE(std::regex_match(entries[i]["id"].get<std::string>(), kUuidV4)) << entries[i];
  }
  EXPECT_NE(entries[2]["id"], entries[3]["id"]);
  EXPECT_EQ(entries[4]["id"], "c");
  EXPECT_EQ(entries[6]["id"], "d");
  EXPECT_EQ((*answer)["replaced"], OrderedJson::array());
  EXPECT_EQ((*answer)["added"][2], "c");
}

TEST_F(EntryImportTest, ReplaceByIdOrElseNameKeepsPlaceAndSwitch) {
  store(R"([{"id":"a","name":"one","content":"1.1.1.1 one","status":"on"},
            {"id":"b","name":"two","content":"old two","status":"off","url":"http://127.0.0.1:9/old"},
            {"id":"c","name":"three","content":"old three","status":"on"}])");
  // The first entry matches b by id. The second has an unknown id but the name of c, so it
  // replaces c and takes over c's id in place of its own. The third matches neither and is added.
  const auto answer = import(file("in.yaml", R"(data:
- id: b
  name: two renamed
  content: new two
  status: "on"
- id: elsewhere
  name: three
  content: 2.2.2.2 three
  status: "off"
- name: four
  content: ""
- id: b
  name: two again
  content: second b
)"),
                             "replace");
  ASSERT_TRUE(answer) << answer.error();
  const Json entries = stored();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0], Json::parse(R"({"id":"a","name":"one","content":"1.1.1.1 one",
                                        "status":"on"})"));
  // Replaced whole: the old members go, the id, place and switch stay.
  EXPECT_EQ(entries[1], Json::parse(R"({"id":"b","name":"two renamed","content":"new two",
                                        "status":"off"})"));
  EXPECT_EQ(entries[2], Json::parse(R"({"id":"c","name":"three","content":"2.2.2.2 three",
                                        "status":"on"})"));
  EXPECT_EQ(entries[3]["name"], "four");
  EXPECT_EQ(entries[3]["status"], "off");
  // The second entry with b's id finds b replaced already: it is added with an id of its own.
  EXPECT_EQ(entries[4]["name"], "two again");
  EXPECT_NE(entries[4]["id"], "b");
  EXPECT_EQ((*answer)["replaced"], OrderedJson::parse(R"(["b","c"])"));
  // The answer names both sides: name is the new name and replaces is the one the stored entry
  // had. The status is the stored one, off, although the file says on.
  EXPECT_EQ((*answer)["entries"][0], OrderedJson::parse(R"({"action":"replace",
      "name":"two renamed","id":"b","replaces":"two","status":"off"})"));
  // The replaced c is still on and brings its new text into the hosts file; b and the added
  // entries are off and stay out.
  EXPECT_EQ(test::read_all(context_.hosts_path), "1.1.1.1 one\n2.2.2.2 three");
}

TEST_F(EntryImportTest, ReplaceMakesANameTakenByAnotherEntryUnique) {
  store(R"([{"id":"a","name":"x","content":""},{"id":"b","name":"y","content":""}])");
  // The entry matches a by its id, which comes before a match by name, so b is not the one
  // replaced. Since b keeps the name y, the renamed a becomes y (2).
  ASSERT_TRUE(import(file("in.json", R"([{"id":"a","name":"y","content":"new"}])"), "replace"));
  EXPECT_EQ(stored()[0]["name"], "y (2)");
  EXPECT_EQ(stored()[1]["name"], "y");
}

TEST_F(EntryImportTest, AGroupKeepsOneEntryOn) {
  // a is on in g and untouched; b, on in h, comes back in g; c and d come back on in k.
  store(R"([{"id":"a","name":"a","content":"a","status":"on","group":"g"},
            {"id":"b","name":"b","content":"b","status":"on","group":"h"},
            {"id":"c","name":"c","content":"c","status":"on"},
            {"id":"d","name":"d","content":"d","status":"on"}])");
  const auto answer = import(file("in.json", R"([
    {"id":"b","name":"b","content":"b2","group":"g"},
    {"id":"c","name":"c","content":"c2","group":"k"},
    {"id":"d","name":"d","content":"d2","group":"k"}])"),
                             "replace");
  ASSERT_TRUE(answer) << answer.error();
  std::vector<std::string> status;
  for (const auto& entry : stored()) status.push_back(entry["status"]);
  // Replacing keeps each switch at first, which would put two entries on in g and two in k. In g
  // the untouched a stays on and b goes off; in k the first replaced entry, c, stays on and d goes
  // off.
  EXPECT_EQ(status, (std::vector<std::string>{"on", "off", "on", "off"}));
  EXPECT_EQ((*answer)["entries"][0]["status"], "off");
  EXPECT_EQ(test::read_all(context_.hosts_path), "a\nc2");
}

TEST_F(EntryImportTest, DryRunAnswersTheSameAndChangesNothing) {
  store(R"([{"id":"a","name":"dev","content":"1.1.1.1 a","status":"on"}])");
  const std::string path = file(
      "in.json", R"([{"id":"a","name":"dev","content":"x"},{"id":"n","name":"new","content":""},
                          {"name":1}])");
  const std::string before = test::read_all(data_json_path(context_));
  for (const char* mode : {"append", "replace"}) {
    SCOPED_TRACE(mode);
    // Taken just before the preview, because the real import and the resets at the end of each
    // pass may add lines of their own.
    const std::string log_before = log();
    const auto preview = import(path, mode, true);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(test::read_all(data_json_path(context_)), before);
    EXPECT_EQ(test::read_all(context_.hosts_path), "");
    EXPECT_EQ(log(), log_before);
    // The ids a dry run makes up are its own; everything else is what the import does.
    auto done = import(path, mode);
    ASSERT_TRUE(done) << done.error();
    OrderedJson expected = *preview;
    // When appending, the first entry's id a is taken, so each run makes up another one and the
    // preview's must be swapped for the real one. The second keeps its free id n, and in replace
    // mode the first keeps a, so nothing else needs adjusting.
    if (std::string(mode) == "append") {
      expected["added"][0] = (*done)["added"][0];
      expected["entries"][0]["id"] = (*done)["entries"][0]["id"];
    }
    EXPECT_EQ(*done, expected);
    // The real import changed both files, so they are put back before the other mode runs.
    store(before);
    test::write_all(context_.hosts_path, "");
  }
}

TEST_F(EntryImportTest, OneSaveAndOneHostsWriteForTenThousandEntries) {
  store(R"([{"id":"a","name":"n5","content":"1.1.1.1 a","status":"on"}])");
  // 10,000 entries is the most an import takes; the refusal rows above use 10,001.
  const auto answer = import(file("many.json", entry_list(10'000)));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["added"].size(), 10'000u);
  const Json entries = stored();
  ASSERT_EQ(entries.size(), 10'001u);
  // The stored entry stands at index 0, which moves n5 to index 6, and its name is already taken
  // there. The other names are free, so n9999 arrives unchanged at index 10,000.
  EXPECT_EQ(entries[6]["name"], "n5 (2)");
  EXPECT_EQ(entries[10'000]["name"], "n9999");
  const std::string text = log();
  EXPECT_NE(text.find("导入完成: 添加 10000 个, 替换 0 个, 跳过 0 个"), std::string::npos);
  std::size_t writes = 0;
  // Counts the matches: the condition moves at to the next one and stops at npos, and the step
  // goes one past it, so the same match is not found again.
  for (std::size_t at = 0; (at = text.find("data.json文件写入成功", at)) != std::string::npos;
       ++at) {
    ++writes;
  }
  EXPECT_EQ(writes, 1u);
  EXPECT_EQ(test::read_all(context_.hosts_path), "1.1.1.1 a");
}

TEST_F(EntryImportTest, AHostsFileThatCannotBeWrittenLeavesTheEntriesStored) {
  store(R"([{"id":"a","name":"dev","content":"old","status":"on"}])");
  // The hook is global, so it is cleared right after the import and before any ASSERT that could
  // end the test with it still set.
  hosts_write_test_hooks.refuse_plain_write = true;
  const auto answer =
      import(file("in.json", R"([{"id":"a","name":"dev","content":"new"}])"), "replace");
  hosts_write_test_hooks.refuse_plain_write = false;
  ASSERT_TRUE(answer) << answer.error();
  // The import counts as done, since the store was saved before the hosts file was tried. The
  // refusal is reported as a member of the answer and not as an error.
  EXPECT_EQ((*answer)["hostsError"], kPermissionDeniedText);
  EXPECT_EQ((*answer)["replaced"], OrderedJson::parse(R"(["a"])"));
  EXPECT_EQ(stored()[0]["content"], "new");
  EXPECT_EQ(test::read_all(context_.hosts_path), "");
}

TEST_F(EntryImportTest, NothingToAddWritesNothing) {
  store(R"([{"id":"a","name":"dev","content":"1.1.1.1 a","status":"on"}])");
  const std::string before = test::read_all(data_json_path(context_));
  // The one entry has no content and is skipped. The stored entry is on, so the hosts file staying
  // empty shows that it was not written again either.
  const auto answer = import(file("skip.json", R"([{"name":"only a name"}])"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["skipped"].size(), 1u);
  EXPECT_EQ(test::read_all(data_json_path(context_)), before);
  EXPECT_EQ(test::read_all(context_.hosts_path), "");
}

TEST_F(EntryImportTest, ConcurrentSavesAndImportsAreNeverLost) {
  const std::string first = file("first.json", entry_list(2'000));
  const std::string second = file("second.json", entry_list(2'000));
  // Both threads read the list, add to it and write it back. Unless each such sequence runs
  // without the other in between, one of them would write a list that lacks what the other had
  // just added.
  std::thread importer([&] {
    EXPECT_TRUE(import(first));
    EXPECT_TRUE(import(second));
  });
  for (int i = 0; i < 30; ++i) {
    const Json entry = {{"id", "s" + std::to_string(i)},
                        {"name", "save " + std::to_string(i)},
                        {"content", ""},
                        {"status", "off"}};
    EXPECT_TRUE(write_data_json(context_, entry));
  }
  // The store is read after the importer has ended; before that the count would depend on timing.
  importer.join();
  const Json entries = stored();
  // Two imports of 2,000 and 30 saves. The second file repeats the names of the first, but
  // appending renames them and merges nothing.
  EXPECT_EQ(entries.size(), 4'030u);
  std::size_t saves = 0;
  // Ids made up by the import consist of hexadecimal digits and dashes, so an id that begins with
  // "s" comes from a save.
  for (const auto& entry : entries) saves += entry["id"].get<std::string>().starts_with("s");
  EXPECT_EQ(saves, 30u);
}

// The store is replaced in one step: until the new list has its name, readers see the old one.
std::string g_seen_before_commit;
// The hook below captures nothing, so the path it reads and the text it saw pass through these two
// globals.
std::string g_store_path;
TEST_F(EntryImportTest, AnInterruptedImportLeavesTheStoreAsBefore) {
  store(R"([{"id":"a","name":"dev","content":"1.1.1.1 a","status":"on"}])");
  const std::string before = test::read_all(data_json_path(context_));
  g_store_path = data_json_path(context_);
  temp_file_test_hooks.before_commit = [] {
    // Keeps what the first call saw, so a later commit in the same import cannot overwrite it. At
    // that point the new list is already written to its temporary file, and the store still has
    // the old text.
    if (g_seen_before_commit.empty()) g_seen_before_commit = test::read_all(g_store_path);
  };
  const auto answer = import(file("many.json", entry_list(100)));
  temp_file_test_hooks.before_commit = nullptr;
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(g_seen_before_commit, before);
  EXPECT_EQ(stored().size(), 101u);
}

// Cuts at the last dot of the file name alone: list.tar.txt keeps list.tar, and the dot of the
// folder b.d is left out of account. A dot at the very start, as in .hidden, does not begin an
// extension.
TEST(ImportName, IsTheFileNameWithoutFolderAndExtension) {
  EXPECT_EQ(import_name_of_path("/a/b/work.hosts"), "work");
  EXPECT_EQ(import_name_of_path("/a/b.d/hosts"), "hosts");
  EXPECT_EQ(import_name_of_path("list.tar.txt"), "list.tar");
  EXPECT_EQ(import_name_of_path("/a/.hidden"), ".hidden");
  EXPECT_EQ(import_name_of_path("中文.txt"), "中文");
}

struct YamlCase {
  const char* text;
  const char* json;
};

TEST(YamlReader, ScalarsFollowTheCoreSchema) {
  // Text stays text where JSON has no such value: .inf, and also on, which is no boolean in the
  // core schema. In the block text "|2-" sets the indent to two, so the first line keeps two of
  // its four spaces, and the dash drops the final line end. A key such as 1 becomes the text "1",
  // as JSON keys are texts.
  const YamlCase cases[] = {
      {"a: 1", R"({"a":1})"},
      {"a: -7", R"({"a":-7})"},
      {"a: 0x10", R"({"a":16})"},
      {"a: 2.5e3", R"({"a":2500.0})"},
      {"a: true", R"({"a":true})"},
      {"a: ~", R"({"a":null})"},
      {"a:", R"({"a":null})"},
      {"a: on", R"({"a":"on"})"},
      {"a: .inf", R"({"a":".inf"})"},
      {"a: \"1\"", R"({"a":"1"})"},
      {"a: '~'", R"({"a":"~"})"},
      {"a: |2-\n    x\n   y", R"({"a":"  x\n y"})"},
      {"1: a\n? b\n: c", R"({"1":"a","b":"c"})"},
      {"a: [1, b]", R"({"a":[1,"b"]})"},
      {"- &x {k: v}\n- *x", R"([{"k":"v"},{"k":"v"}])"},
  };
  for (const auto& c : cases) {
    const auto value = parse_yaml(c.text, 1000);
    ASSERT_TRUE(value) << c.text << ": " << value.error();
    EXPECT_EQ(*value, Json::parse(c.json)) << c.text;
  }
  // The three lists and three numbers are more than the limit of 4 allows. The call after it has
  // ample room but uses a list as a key, which no JSON object can hold.
  EXPECT_FALSE(parse_yaml("[1, [2, [3]]]", 4));
  EXPECT_FALSE(parse_yaml("? [a]\n: b\n", 1000));
}

}  // namespace
}  // namespace zun
