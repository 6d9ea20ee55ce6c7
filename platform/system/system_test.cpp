/*
 * Checks the system service through the functions callers use: last error, errno and HRESULT
 * mapping, the tick count and local time, debug output and the reported host. The clock and debug
 * tests first put a local TestClock or DebugCapture in place, then call the free functions, which
 * answer from it or write to it. The host tests set their variable through a scoped helper that
 * puts the earlier value back.
 */
#include "platform/system/system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/system/system_testing.h"

namespace qvk::sys {
namespace {

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_MORE_DATA);
  // Starts at 1 so that the 0 expected below can only have been stored by the new thread, which
  // has set no error of its own.
  uint32_t other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

TEST(LastError, FromErrno) {
  EXPECT_EQ(Win32ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Win32ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Win32ErrorFromErrno(EEXIST), ERROR_ALREADY_EXISTS);
  // 145 is ERROR_DIR_NOT_EMPTY, and 112 below is ERROR_DISK_FULL.
  EXPECT_EQ(Win32ErrorFromErrno(ENOTEMPTY), 145u);
  EXPECT_EQ(Win32ErrorFromErrno(ENOSPC), 112u);
  // EXDEV stands for the errno values without a closer number, which get the catch-all.
  EXPECT_EQ(Win32ErrorFromErrno(EXDEV), ERROR_GEN_FAILURE);
}

TEST(Hresult, FromWin32) {
  EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)), 0x8007007Au);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
}

TEST(TestClockTest, SleepAdvancesWithoutWaiting) {
  TestClock clock(5000);
  EXPECT_EQ(GetTickCount64(), 5000u);
  Sleep(300);
  Sleep(200);
  EXPECT_EQ(GetTickCount(), 5500u);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{300, 200}));
}

TEST(TestClockTest, LocalTimeCountsFromTheEpoch) {
  // 2021-05-06 07:08:09.250 is 1620284889250 ms after 1970-01-01.
  TestClock clock(1'620'284'889'250);
  const LocalTime now = GetLocalTime();
  EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.hour, now.minute, now.second,
                              now.milliseconds}),
            (std::vector<int>{2021, 5, 6, 7, 8, 9, 250}));
  // 09.250 plus 1000 ms is 10.250, so the seconds go from 9 to 10.
  Sleep(1000);
  EXPECT_EQ(GetLocalTime().second, 10);
}

TEST(DebugOutput, IsCapturedAsUtf8) {
  DebugCapture capture;
  OutputDebugStringA("one\n");
  OutputDebugStringW(u"\u00e9t\u00e9\n");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"one\n", "\xc3\xa9t\xc3\xa9\n"}));
}

// Sets an environment variable (or clears it, for null) for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // Copied into a string because the setenv in Set may invalidate the pointer getenv returned. A
    // variable that was unset leaves old_ empty, and the destructor then unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }
  void Set(const char* value) {
    if (value) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Host, ArchitectureComesFromTheEnvironment) {
  ScopedEnvironment arch("QVK_OS_ARCH", nullptr);
  EXPECT_EQ(GetNativeArchitecture(), Architecture::X64);
  // The last case is a name the host does not know, which must give the x64 default.
  const std::pair<const char*, Architecture> cases[] = {{"x86", Architecture::X86},
                                                        {"ia64", Architecture::IA64},
                                                        {"x64", Architecture::X64},
                                                        {"arm", Architecture::X64}};
  for (const auto& [value, expected] : cases) {
    arch.Set(value);
    EXPECT_EQ(GetNativeArchitecture(), expected) << value;
  }
}

TEST(Host, OverrideForTesting) {
  ScopedEnvironment arch("QVK_OS_ARCH", "ia64");  // the override wins over the environment
  SetHostForTesting({6, 1, 7601}, Architecture::X86);
  EXPECT_EQ(GetOsVersion().major, 6u);
  EXPECT_EQ(GetNativeArchitecture(), Architecture::X86);
  ResetHostForTesting();
  // The variable still holds ia64, so the reset uncovers the environment's answer and not the
  // default.
  EXPECT_EQ(GetNativeArchitecture(), Architecture::IA64);
  arch.Set(nullptr);
  EXPECT_EQ(GetNativeArchitecture(), Architecture::X64);
}

}  // namespace
}  // namespace qvk::sys
