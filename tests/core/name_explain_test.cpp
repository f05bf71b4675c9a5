/*
 * Checks the explanation of why a host name does or does not resolve through the hosts file. One
 * test gives plain text to the line finder; the others build a temporary home with stored entries,
 * a hosts file composed from them and resolver settings, then read the JSON answer. Tests change
 * the hosts file or settings between calls, and the next answer has to reflect that.
 */
#include "name_explain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_store.h"
#include "hosts_check.h"
#include "hosts_text.h"
#include "temp_home.h"

namespace zun {
namespace {

TEST(LinesNaming, FindsTheLinesAsTheResolverReadsThem) {
  const auto lines = lines_naming(
      "10.0.0.1 API.test\n# 10.0.0.2 api.test\nfe80::1%eth0 api.test\n10.0.0.3 x api.test "
      "api.test\n"
      "10.0.0.4 api.testing\nnot-an-address api.test\n10.0.0.5 x\rapi.test\n10.0.0.6 "
      "\xc3\xa4pi.test",
      "api.test");
  std::vector<std::string> seen;
  for (const auto& line : lines) {
    seen.push_back(std::to_string(line.line) + ":" + line.address + (line.zone ? ":zone" : "") +
                   (line.unicode_form ? ":idn" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:10.0.0.1", "3:fe80::1%eth0:zone", "4:10.0.0.3",
                                            "7:10.0.0.5"}));
  // The literal is split after \xbc because the following "c" is a hex digit and would be read as
  // part of the escape.
  const auto idn = lines_naming(
      "10.0.0.6 B\xc3\xbc"
      "cher.example\n10.0.0.7 xn--bcher-kva.example",
      "xn--bcher-kva.example");
  ASSERT_EQ(idn.size(), 2u);
  EXPECT_TRUE(idn[0].unicode_form);
  EXPECT_FALSE(idn[1].unicode_form);
}

class ExplainNameTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
    const Json entries = Json::parse(R"([
      {"id":"p","name":"prod","content":"10.0.0.1 api.test\n10.0.0.9 b\u00fccher.example","status":"on"},
      {"id":"s","name":"staging","content":"fe80::1%lo api.test\n10.0.0.2 api.test","status":"on"},
      {"id":"o","name":"old","content":"10.0.0.3 api.test\n10.0.0.4 off.test","status":"off"}
    ])");
    ASSERT_TRUE(save_data_json(context_, entries));
    // Composed from the same entries as the store; a hosts file with other text would bring the
    // advice that it is not ZUN's.
    test::write_all(context_.hosts_path, compose_hosts_text_from(entries));
    test::write_all(context_.nsswitch_path, "hosts: files\n");
  }

  OrderedJson explain(std::string_view name) {
    auto answer = explain_name(context_, name);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : OrderedJson();
  }

  static bool advises(const OrderedJson& answer, const std::string& part) {
    for (const auto& text : answer["advice"]) {
      if (text.get<std::string>().find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(ExplainNameTest, NamesEveryLineAndWhatTakesEffect) {
  const auto answer = explain("API.Test");
  EXPECT_EQ(answer["name"], "api.test");
  // Line numbers count within each entry, not in the hosts file. Comparing the dump also fixes the
  // order of the members.
  EXPECT_EQ(answer["lines"].dump(),
            R"([{"entry":"p","entryName":"prod","line":1,"address":"10.0.0.1","enabled":true},)"
            R"({"entry":"s","entryName":"staging","line":1,"address":"fe80::1%lo","enabled":true,)"
            R"("ignored":"zone"},)"
            R"({"entry":"s","entryName":"staging","line":2,"address":"10.0.0.2","enabled":true},)"
            R"({"entry":"o","entryName":"old","line":1,"address":"10.0.0.3","enabled":false}])");
  EXPECT_EQ(answer["effective"], OrderedJson::parse(R"(["10.0.0.1"])"));
  EXPECT_EQ(answer["hostsConsulted"].dump(),
            R"({"files":true,"before":[],"nsswitch":"hosts: files"})");
  EXPECT_TRUE(advises(answer, "“staging”第2行（10.0.0.2）")) << answer["advice"].dump();
  EXPECT_TRUE(advises(answer, "网络接口名")) << answer["advice"].dump();
  EXPECT_FALSE(advises(answer, "还不是ZUN")) << answer["advice"].dump();

  test::write_all(context_.host_conf_path, "multi on\n");
  const auto multi = explain("api.test");
  // With multi on, both enabled lines that are not ignored count.
  EXPECT_EQ(multi["effective"].size(), 2u) << multi.dump();
  EXPECT_TRUE(advises(multi, "multi on")) << multi["advice"].dump();
}

TEST_F(ExplainNameTest, AdvisesOnWhatKeepsTheLineFromWorking) {
  const auto off = explain("off.test");
  EXPECT_EQ(off["effective"].dump(), "[]");
  // The switched-off entry has to be the first piece of advice.
  EXPECT_NE(off["advice"][0].get<std::string>().find("“old”已关闭"), std::string::npos);

  // The query is converted to its ASCII form, yet the line written in Unicode is still found and
  // marked as ignored.
  const auto idn = explain("bücher.example");
  EXPECT_EQ(idn["name"], "xn--bcher-kva.example");
  EXPECT_EQ(idn["lines"][0]["ignored"], "idn");
  EXPECT_TRUE(advises(idn, "请改写为xn--bcher-kva.example")) << idn["advice"].dump();

  // The store still holds the entries, so only the file on disk is out of step, and that advice
  // must come first.
  test::write_all(context_.hosts_path, "# written by someone else\n");
  test::write_all(context_.nsswitch_path, "hosts: resolve [!UNAVAIL=return] dns\n");
  const auto stale = explain("api.test");
  EXPECT_NE(stale["advice"][0].get<std::string>().find("还不是ZUN"), std::string::npos);
  EXPECT_FALSE(stale["hostsConsulted"]["files"].get<bool>());
  EXPECT_TRUE(advises(stale, "没有files")) << stale["advice"].dump();
  EXPECT_NE(stale["advice"].back().get<std::string>().find("DNS over HTTPS"), std::string::npos);
}

// The 254 letters are one more than a DNS name may have, and "-ü.test" has a label that starts
// with a hyphen.
TEST_F(ExplainNameTest, RefusesWhatIsNoName) {
  for (const std::string& name :
       {std::string(), std::string(254, 'a'), std::string("a b"), std::string("a\tb"),
        std::string("x/y"), std::string("-ü.test"), std::string("a..b")}) {
    const auto answer = explain_name(context_, name);
    EXPECT_FALSE(answer) << name;
  }
  EXPECT_EQ(explain_name(context_, "").error(), "名称不能为空");
  // The control character appears in the message as a visible escape, not as the raw byte.
  EXPECT_EQ(explain_name(context_, "a\x01").error(), "名称中有名称不能含有的字符：“\\x01”");
}

}  // namespace
}  // namespace zun
