#pragma once
// Gives each test a fresh simulated machine: a new host root under a short
// temporary folder (pipe endpoints must fit a Unix socket path), removed after.
#include <gtest/gtest.h>

#include <filesystem>

namespace qvk::test {

class HostRootTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::string previous_;
  bool had_previous_ = false;
};

// Folder of the built binaries and shared objects (QVK_BIN_DIR, set by CTest).
std::filesystem::path BinDir();

}  // namespace qvk::test
