/*
 * Gives each test a throwaway home directory by pointing HOME and the paths in context_ into it,
 * then restores HOME and deletes the directory. The free functions read, write and probe files for
 * tests, and ScopedEnv applies the same save-and-restore to any one variable.
 */
#include "temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_paths.h"

namespace zun::test {

void TempHome::SetUp() {
  char pattern[] = "/tmp/zun-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  home_ = pattern;
  // Left empty when HOME was not set, so TearDown can tell unset from set to an empty string.
  if (const char* home = std::getenv("HOME")) saved_home_ = home;
  ::setenv("HOME", home_.c_str(), 1);
  context_ = Context{home_ + "/.zun", home_ + "/hosts"};
  // The resolver's files are the machine's to read, but a test gives its own (none: defaults).
  context_.host_conf_path = home_ + "/host.conf";
  context_.nsswitch_path = home_ + "/nsswitch.conf";
}

void TempHome::TearDown() {
  if (saved_home_) {
    ::setenv("HOME", saved_home_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  // With an error code, a failed removal does not throw out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

void TempHome::make_layout() const {
  for (const char* dir : {"data", "config", "log", "tmp"}) {
    std::filesystem::create_directories(context_.data_dir + "/" + dir);
  }
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool exists(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string fixture(const std::string& name) {
  return read_all(std::string(kFixturesDir) + "/" + name);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv.
  if (const char* old = std::getenv(name)) saved_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace zun::test
