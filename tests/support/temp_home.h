#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data_dir.h"

namespace zun::test {

// A fresh temporary home for one test: HOME points at it, the data directory is its ".zun", and
// the "system" hosts file is a file beside it. Never the real /etc/hosts or ~/.zun.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the data directory's sub-directories without running init_data.
  void make_layout() const;

  std::string home_;
  Context context_;

 private:
  std::optional<std::string> saved_home_;
};

std::string read_all(const std::string& path);
void write_all(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
std::string fixture(const std::string& name);

// Sets an environment variable for the scope (unset when `value` is nullopt).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace zun::test
