/*
 * Runs small shell scripts through run_with_password and checks the three things it hands back:
 * the raw wait status, standard output and standard error. An error result means the shell never
 * started; a command that ran and failed is still a result, to be judged with success(). The two
 * streams then go to command_failure_text, whose joined text the phrase tests at the end are meant
 * to classify. quote_for_shell is checked both as text and by sending awkward paths through a live
 * shell.
 */
#include <sys/wait.h>

#include <filesystem>
#include <optional>

#include "privileged_shell.h"
#include "temp_home.h"

namespace zun {
namespace {

TEST(RunWithPasswordTest, PasswordArrivesOnStandardInputAsOneLine) {
  // An empty IFS keeps the blanks at both ends and -r keeps backslashes, so the brackets show the
  // password exactly as it came. Were standard input left open after the line, cat would wait for
  // ever.
  const auto output = run_with_password("IFS= read -r p; printf '[%s]' \"$p\"; cat", " pä ss ");
  ASSERT_TRUE(output) << output.error();
  EXPECT_TRUE(output->success());
  EXPECT_EQ(output->standard_output, "[ pä ss ]");  // then end of input: cat reads nothing
}

TEST(RunWithPasswordTest, ReportsExitStatusWithoutJudgingIt) {
  const auto output = run_with_password("echo out; echo err >&2; exit 3", "pw");
  ASSERT_TRUE(output);
  EXPECT_FALSE(output->success());
  // wait_status is the raw value from wait, not the exit code, so it has to go through
  // WEXITSTATUS.
  EXPECT_EQ(WEXITSTATUS(output->wait_status), 3);
  // Standard error comes first, then " - ", then standard output. The newlines of both are kept,
  // hence the break before the dash.
  EXPECT_EQ(command_failure_text(output->standard_error, output->standard_output), "err\n - out\n");
}

TEST(RunWithPasswordTest, StandardErrorAloneIsTheFailureText) {
  const auto output = run_with_password("printf 'only err' >&2; exit 1", "pw");
  ASSERT_TRUE(output);
  EXPECT_EQ(command_failure_text(output->standard_error, output->standard_output), "only err");
}

TEST(RunWithPasswordTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Far more than a pipe holds, on both streams at once, interleaved.
  const auto output = run_with_password(
      "i=0; while [ $i -lt 40 ]; do head -c 65536 /dev/zero | tr '\\0' o; "
      "head -c 65536 /dev/zero | tr '\\0' e >&2; i=$((i+1)); done",
      "pw");
  // Each stream carries 40 * 65536 = 2621440 bytes. A caller that drained one stream to its end
  // before reading the other would leave the shell blocked on the full pipe, and neither side
  // would go on.
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->success());
  EXPECT_EQ(output->standard_output.size(), 40u * 65536);
  EXPECT_EQ(output->standard_error.size(), 40u * 65536);
}

TEST(RunWithPasswordTest, CommandThatIgnoresItsInputStillSucceeds) {
  // Whether the shell closes its input before or after the password is written depends on timing,
  // so many rounds are run to meet both orders. A write into the closed pipe must neither kill the
  // test by SIGPIPE nor turn the result into an error.
  for (int i = 0; i < 50; ++i) {
    const auto output = run_with_password("exec 0<&-; exit 0", "pw");
    ASSERT_TRUE(output) << output.error();
    EXPECT_TRUE(output->success());
  }
}

TEST(RunWithPasswordTest, MissingShellFailsToStart) {
  // The shell is looked up through PATH, so this makes the start itself fail, which gives an error
  // and no wait status.
  test::ScopedEnv path("PATH", "/nonexistent");
  const auto output = run_with_password("true", "pw");
  ASSERT_FALSE(output);
  EXPECT_TRUE(output.error().starts_with("启动命令失败: ")) << output.error();
}

// sudo must answer in the untranslated English its failure tests know, whatever the user's
// language; everything else in the environment reaches the command unchanged.
TEST(RunWithPasswordTest, CommandRunsWithLcAllCAndTheRestOfTheEnvironment) {
  // LC_ALL is tried with a value to replace and with none at all, since adding a variable and
  // overriding one can go wrong in different ways.
  for (const std::optional<std::string>& lc_all :
       {std::optional<std::string>("zh_CN.UTF-8"), std::optional<std::string>()}) {
    test::ScopedEnv all("LC_ALL", lc_all);
    test::ScopedEnv lang("LANG", "zh_CN.UTF-8");
    test::ScopedEnv language("LANGUAGE", "zh_CN:zh");
    test::ScopedEnv messages("LC_MESSAGES", "zh_CN.UTF-8");
    test::ScopedEnv own("ZUN_TEST_VALUE", "a b'c 密码");
    // The grep counts the LC_ALL lines of the environment. A count of 1 proves that the old value
    // was replaced; a second entry appended beside it would give 2.
    const auto output = run_with_password(
        "printf '%s|%s|%s|%s|%s|' \"$LC_ALL\" \"$LANG\" \"$LANGUAGE\" \"$LC_MESSAGES\" "
        "\"$ZUN_TEST_VALUE\"; env | grep -c '^LC_ALL='",
        "pw");
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->standard_output, "C|zh_CN.UTF-8|zh_CN:zh|zh_CN.UTF-8|a b'c 密码|1\n")
        << lc_all.value_or("(LC_ALL unset)");
  }
}

TEST(RunWithPasswordTest, OutputThatIsNotUtf8IsKeptAsBytes) {
  const auto output = run_with_password("printf 'caf\\351' >&2; printf '\\377'; exit 1", "pw");
  ASSERT_TRUE(output);
  // Octal 351 is the byte E9, which opens a multi-byte UTF-8 sequence that never follows. The
  // captured stream keeps it; only command_failure_text turns it into U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(output->standard_error, "caf\xE9");
  EXPECT_EQ(command_failure_text(output->standard_error, output->standard_output),
            "caf\xEF\xBF\xBD - \xEF\xBF\xBD");
}

TEST(CommandFailureTextTest, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(command_failure_text("bad \xFF", "out \xC3"), "bad \xEF\xBF\xBD - out \xEF\xBF\xBD");
  EXPECT_EQ(command_failure_text("", ""), "");
  // The separator depends on standard output alone: it appears even after an empty standard error,
  // and is left out when standard output is empty.
  EXPECT_EQ(command_failure_text("", "x"), " - x");
}

TEST(FailureTestsTest, PasswordAndPermissionPhrases) {
  EXPECT_TRUE(is_password_error("[sudo] password for me: "));
  EXPECT_TRUE(is_password_error("Sorry, try again."));
  EXPECT_TRUE(is_password_error("sudo: 1 incorrect password attempt"));
  EXPECT_TRUE(is_password_error("密码错误"));
  EXPECT_FALSE(is_password_error("Password"));  // the tests are case-sensitive
  EXPECT_TRUE(is_permission_error("Permission denied (os error 13)"));
  EXPECT_TRUE(is_permission_error("access denied"));
  EXPECT_TRUE(is_permission_error("Operation not permitted (os error 1)"));
  // The phrase decides, not the number: error 13 in another language is not recognised, which is
  // why commands are run with LC_ALL=C.
  EXPECT_FALSE(is_permission_error("Zugriff verweigert (os error 13)"));
  EXPECT_FALSE(is_permission_error("Read-only file system (os error 30)"));
  // Only sudo's own refusal counts as a refused password; its prompt and the failures of a
  // command it ran after taking the password do not.
  EXPECT_TRUE(is_refused_password("Sorry, try again.\nsudo: 1 incorrect password attempt\n"));
  EXPECT_TRUE(is_refused_password("sudo: 3 incorrect password attempts"));
  EXPECT_FALSE(is_refused_password("[sudo] password for me: "));
  EXPECT_FALSE(is_refused_password("Sorry, user me is not allowed to execute '/bin/sh' as root"));
  EXPECT_FALSE(
      is_refused_password("cp: cannot create regular file '/etc/hosts': Permission denied"));
}

class QuoteForShellTest : public test::TempHome,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(QuoteForShellTest, PathReachesTheCommandUnchanged) {
  const std::string dir = home_ + "/" + GetParam();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/hosts";
  test::write_all(path, "content of " + std::string(GetParam()));
  // quote_for_shell adds no outer quotes; the caller has to put the result between single quotes,
  // as here.
  const auto output = run_with_password("cat '" + quote_for_shell(path) + "'", "pw");
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->success()) << output->standard_error;
  EXPECT_EQ(output->standard_output, "content of " + std::string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Paths, QuoteForShellTest,
                         ::testing::Values("it's", "a'b'c", "$HOME", "back`tick`", "back\\slash",
                                           "double\"quote", "sp ace;$(false)"));

TEST(QuoteForShellTest, RewritesOnlySingleQuotes) {
  // Inside the outer quotes, the first ' ends the quoted part, "'" supplies a literal quote, and
  // the last ' opens a new quoted part, so the shell joins the pieces back into a'b.
  EXPECT_EQ(quote_for_shell("a'b"), "a'\"'\"'b");
  EXPECT_EQ(quote_for_shell("$`\\\""), "$`\\\"");
}

}  // namespace
}  // namespace zun
