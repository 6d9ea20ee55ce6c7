#include "platform/system/running_programs.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace qvk::sys {
namespace {

namespace fs = std::filesystem;

// A copy of the system's sleep program in a folder of the test's own, and
// the process that runs it while the test looks.
class RunningProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("qvk_running_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    program_ = folder_ / "sleeper";
    fs::copy_file(SleepProgram(), program_, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    Stop();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  static fs::path SleepProgram() {
    for (const char* candidate : {"/bin/sleep", "/usr/bin/sleep"})
      if (fs::exists(candidate)) return fs::canonical(candidate);
    return {};
  }
  void Start() {
    const std::string path = program_.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  // Ends the process and reaps it: once waitpid has answered it runs no more.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  // The process has put its program in place of the spawner's.
  bool WaitUntilRunning() const {
    for (int tries = 0; tries < 2000; ++tries) {
      std::error_code ec;
      if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec) == program_) return true;
      ::usleep(5000);
    }
    return false;
  }

  fs::path folder_, program_;
  pid_t pid_ = 0;
};

TEST_F(RunningProgramTest, OnlyTheFileARunningProcessExecutesCounts) {
  ASSERT_FALSE(SleepProgram().empty());
  EXPECT_FALSE(IsRunningProgram(program_.string()));
  Start();
  ASSERT_TRUE(WaitUntilRunning());
  EXPECT_TRUE(IsRunningProgram(program_.string()));
  // A copy of it, a link to it and a missing file are no running program.
  const fs::path copy = folder_ / "copy", link = folder_ / "link";
  fs::copy_file(program_, copy);
  fs::create_symlink(program_, link);
  EXPECT_FALSE(IsRunningProgram(copy.string()));
  EXPECT_FALSE(IsRunningProgram(link.string()));
  EXPECT_FALSE(IsRunningProgram((folder_ / "missing").string()));
  // Renamed, it is still the program that runs.
  const fs::path renamed = folder_ / "renamed";
  fs::rename(program_, renamed);
  EXPECT_TRUE(IsRunningProgram(renamed.string()));
  Stop();
  EXPECT_FALSE(IsRunningProgram(renamed.string()));
}

}  // namespace
}  // namespace qvk::sys
