#pragma once
// Gives each test a fresh simulated machine: a new host root under a short
// temporary folder (pipe endpoints must fit a Unix socket path), removed after.
// The programs a test starts share its root through the environment
// (QVK_HOST_ROOT) and stay off the desktop (QVK_DISPLAY=off), also where the
// tests run on one; a test that wants the desktop unsets QVK_DISPLAY itself.
// Both variables are put back as they were after the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qvk::test {

class HostRootTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& root() const { return root_; }

 private:
  // A variable of the environment set for the test and put back after it.
  class SetForTest {
   public:
    void Set(const char* name, const std::string& value);
    void PutBack();

   private:
    const char* name_ = nullptr;
    std::optional<std::string> previous_;
  };

  std::filesystem::path root_;
  SetForTest host_root_, display_;
};

// Overwrites the root's registry database ("machine.db") with bytes that are
// no database, as a damaged disk leaves it (its journal files go), and gives
// the bytes back, so that a test can show the file left as it was.
std::string SpoilMachineDatabase(const std::filesystem::path& root);

// What the file holds; "" when it cannot be read.
std::string FileBytes(const std::filesystem::path& file);

// Folder of the built binaries and shared objects (QVK_BIN_DIR, set by CTest).
std::filesystem::path BinDir();

}  // namespace qvk::test
