/*
 * Exercises the saved password's whole life: it is encrypted under a key derived from the account
 * name, stored as base64 text, read back, and deleted when it cannot be decoded or decrypted. The
 * fixture fixes USER, so saving and loading derive the same key unless a test changes it. Tests
 * damage the stored text between a save and a load, then look at the error, the file and the log.
 */
#include <sys/stat.h>

#include <cmath>

#include "activity_log.h"
#include "saved_password.h"
#include "temp_home.h"

namespace zun {
namespace {

class SavedPasswordTest : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    make_layout();
  }
  std::string psd() const { return test::read_all(psd_path(context_)); }
  // Matches a complete message: the bracket before it ends the line's prefix and the newline
  // closes it, so a longer message with the same start does not pass.
  bool logged(const std::string& message) const {
    return test::read_all(log_file_path(context_)).find("] " + message + "\n") != std::string::npos;
  }
  test::ScopedEnv user_{"USER", "alice"};
};

TEST_F(SavedPasswordTest, RoundTripsAnyText) {
  for (const std::string password : {"x", " 密码 with blanks ", "p@ss'\"$`\\", "\t"}) {
    ASSERT_TRUE(save_password(context_, password));
    const std::size_t n = password.size();
    // The stored bytes are the password plus 28, and base64 turns each started group of three into
    // four characters. The second password is 20 bytes in UTF-8, so 48 bytes become 64 characters.
    EXPECT_EQ(psd().size(), 4 * ((28 + n + 2) / 3));
    EXPECT_EQ(load_saved_password(context_).value(), password);
  }
  EXPECT_TRUE(logged("临时密码已保存（已加密）"));
  EXPECT_EQ(psd().find("密码"), std::string::npos);
}

TEST_F(SavedPasswordTest, OneBytePasswordGivesFortyCharactersOwnerOnly) {
  ASSERT_TRUE(save_password(context_, "a"));
  EXPECT_EQ(psd().size(), 40u);
  struct stat st {};
  ASSERT_EQ(::stat(psd_path(context_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SavedPasswordTest, EverySaveDrawsANewNonce) {
  ASSERT_TRUE(save_password(context_, "same"));
  const std::string first = psd();
  ASSERT_TRUE(save_password(context_, "same"));
  EXPECT_NE(psd(), first);
}

TEST_F(SavedPasswordTest, WhiteSpaceAroundTheTextIsIgnored) {
  ASSERT_TRUE(save_password(context_, "pw"));
  test::write_all(psd_path(context_), "\n  " + psd() + " \r\n");
  EXPECT_EQ(load_saved_password(context_).value(), "pw");
}

// A blank file counts as no password, not as a broken one, so it stays on disk.
TEST_F(SavedPasswordTest, MissingOrBlankFileMeansNoPassword) {
  EXPECT_EQ(load_saved_password(context_).error(), kNoSavedPasswordText);
  test::write_all(psd_path(context_), " \n");
  EXPECT_EQ(load_saved_password(context_).error(), kNoSavedPasswordText);
  EXPECT_TRUE(test::exists(psd_path(context_)));
}

struct BrokenCase {
  const char* name;
  // Takes the good stored text and returns the text that replaces it.
  std::function<std::string(const std::string&)> corrupt;
  std::string error_start;
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenFileTest : public SavedPasswordTest,
                       public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, IsDeletedAndLogged) {
  ASSERT_TRUE(save_password(context_, "secret-password"));
  test::write_all(psd_path(context_), GetParam().corrupt(psd()));
  const auto loaded = load_saved_password(context_);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().starts_with(GetParam().error_start)) << loaded.error();
  EXPECT_FALSE(test::exists(psd_path(context_)));
  EXPECT_TRUE(logged("临时密码已删除"));
  // The error must not reveal the password.
  EXPECT_EQ(loaded.error().find("secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"cut_to_eight", [](const std::string& s) { return s.substr(0, 8); },
                   "加密数据格式错误"},
        BrokenCase{"changed_byte",
                   [](const std::string& s) {
                     std::string copy = s;
                     // The replacement is still a base64 character, so decoding succeeds and the
                     // fault only shows when decrypting.
                     copy[20] = copy[20] == 'A' ? 'B' : 'A';
                     return copy;
                   },
                   "密码错误"},
        BrokenCase{"no_room_for_tag",
                   [](const std::string&) { return base64_encode(std::string(20, 'x')); },
                   "密码错误"},
        BrokenCase{"not_base64", [](const std::string&) { return std::string("!!!!"); },
                   "Invalid symbol"},
        BrokenCase{"unpadded",
                   [](const std::string& s) {
                     std::string copy = s;
                     while (!copy.empty() && copy.back() == '=') copy.pop_back();
                     // The 15-byte password makes 43 stored bytes, so 60 characters ending in
                     // `==`. Stripping leaves 58, already not a multiple of four. Text that had no
                     // padding would lose one character instead, so the length is wrong either
                     // way.
                     return copy.size() % 4 == 0 ? copy.substr(0, copy.size() - 1) : copy;
                   },
                   "Invalid input length"}),
    [](const auto& row) { return std::string(row.param.name); });

// Another account name gives another key, so decryption fails and the file is deleted just like a
// damaged one.
TEST_F(SavedPasswordTest, AnotherAccountCannotReadIt) {
  ASSERT_TRUE(save_password(context_, "pw"));
  test::ScopedEnv other("USER", "mallory");
  EXPECT_EQ(load_saved_password(context_).error(), "密码错误");
  EXPECT_FALSE(test::exists(psd_path(context_)));
}

// The name is looked up in USER, then USERNAME. The same name yields the same key whichever
// variable supplies it; with both unset the key differs from alice's.
TEST_F(SavedPasswordTest, KeyFollowsUserThenUsernameThenFallback) {
  const auto alice = derive_password_key(context_);
  ASSERT_TRUE(alice) << alice.error();
  test::ScopedEnv no_user("USER", std::nullopt);
  {
    test::ScopedEnv username("USERNAME", "alice");
    EXPECT_EQ(derive_password_key(context_), alice);
  }
  test::ScopedEnv no_username("USERNAME", std::nullopt);
  EXPECT_NE(derive_password_key(context_), alice);
  EXPECT_EQ(kFallbackAccountName.size(), 12u);
  EXPECT_EQ(kKeySeparator.size(), 1u);
  EXPECT_EQ(kKeyLabel.size(), 8u);
}

// Decoding accepts one spelling for given bytes. 16 bytes leave one over after five groups and
// need `==`; 17 leave two and need a single `=`.
TEST(Base64Test, StrictDecoding) {
  EXPECT_EQ(base64_encode("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
  EXPECT_EQ(base64_decode("YW55IGNhcm5hbCBwbGVhcw==").value(), "any carnal pleas");
  EXPECT_EQ(base64_decode("YW55IGNhcm5hbCBwbGVhc3U=").value(), "any carnal pleasu");
  EXPECT_EQ(base64_decode("").value(), "");
  EXPECT_FALSE(base64_decode("YW55IGNhcm5hbCBwbGVhcx=="));  // stray bits in the last character
  EXPECT_FALSE(base64_decode("YW55IGNhcm5hbCBwbGVhcw"));    // padding required
  EXPECT_FALSE(base64_decode("YW55-GNh"));                  // URL alphabet refused
  EXPECT_FALSE(base64_decode("YW=5"));                      // padding inside
  EXPECT_FALSE(base64_decode("Y==="));
}

}  // namespace
}  // namespace zun
