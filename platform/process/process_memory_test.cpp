/*
 * Checks memory reads against real processes. Most of the reading is done on the test process
 * itself, opened by its own id, so the source bytes are known and page protection can be set
 * directly. A started child covers what needs a second process: the id behind its handle, and a
 * read after it has ended.
 */
#include "platform/process/process_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/testing/probe_dir.h"
#include "platform/text/text.h"

namespace qvk::process {
namespace {

// Bounds the wait for the child at ten seconds, so that one that hangs fails the test instead of
// blocking it.
constexpr uint32_t kMemoryEndWaitMs = 10'000;

class ProcessMemoryTest : public test::HostRootTest {};

TEST_F(ProcessMemoryTest, AProcessOpenedByItsIdIsReadWhole) {
  HANDLE self = OpenProcess(PROCESS_VM_READ, false, sys::GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(GetProcessId(self), sys::GetCurrentProcessId());
  std::array<uint8_t, 1048> source{};
  // The cast keeps the low byte, so index 37 holds 259 - 256 = 3. As 7 is odd, the pattern repeats
  // only after 256 bytes, and a copy shifted by a few bytes would differ.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  std::array<uint8_t, 1048> copy{};
  size_t read = 0;
  ASSERT_TRUE(ReadProcessMemory(self, source.data(), copy.data(), copy.size(), &read));
  EXPECT_EQ(read, copy.size());
  EXPECT_EQ(copy, source);
  EXPECT_TRUE(ReadProcessMemory(self, source.data(), nullptr, 0, nullptr));  // nothing to read
  EXPECT_TRUE(CloseHandle(self));
  // The same arguments succeeded above, so only the closed handle can make this read fail.
  EXPECT_FALSE(ReadProcessMemory(self, source.data(), copy.data(), copy.size(), &read));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessMemoryTest, ARangeThatEndsInInaccessibleMemoryIsAPartialCopy) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* pages =
      ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(pages);
  std::memset(bytes, 0x5A, page);
  // Barred rather than unmapped: an unmapped page may be mapped again by the
  // next allocation (the sanitizer's allocator does so) before the read.
  ASSERT_EQ(::mprotect(bytes + page, page, PROT_NONE), 0);
  HANDLE self = OpenProcess(PROCESS_VM_READ, false, sys::GetCurrentProcessId());
  ASSERT_NE(self, nullptr);

  std::array<uint8_t, 100> copy{};
  // Neither read below can give this count, so seeing it replaced shows that bytes_read is written
  // on failure too.
  size_t read = 12345;
  // Starts 40 bytes before the barred page and asks for 100: the first 40 can be copied, the other
  // 60 cannot.
  EXPECT_FALSE(ReadProcessMemory(self, bytes + page - 40, copy.data(), copy.size(), &read));
  EXPECT_EQ(sys::GetLastError(), ERROR_PARTIAL_COPY);
  EXPECT_EQ(read, 40u);
  EXPECT_EQ(copy[39], 0x5A);
  // Here the very first byte is barred, which gives the same error with a count of 0.
  EXPECT_FALSE(ReadProcessMemory(self, bytes + page, copy.data(), copy.size(), &read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(sys::GetLastError(), ERROR_PARTIAL_COPY);
  CloseHandle(self);
  ::munmap(bytes, 2 * page);
}

TEST_F(ProcessMemoryTest, OpeningRefusesOtherAccessesAndProcessesThatDoNotRun) {
  EXPECT_EQ(OpenProcess(0x1F0FFF, false, sys::GetCurrentProcessId()), nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenProcess(PROCESS_VM_READ, false, 0), nullptr);
  EXPECT_EQ(OpenProcess(PROCESS_VM_READ, false, 0x7FFFFFF0), nullptr);  // above any pid
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetProcessId(nullptr), 0u);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessMemoryTest, AStartedChildIsNamedByItsHandleAndUnreadableOnceEnded) {
  const std::u16string line = text::ToUtf16((test::ProbeDir() / "qvk_command_line_echo").string());
  ::setenv("QVK_ECHO_FILE", (root() / "echo.txt").c_str(), 1);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  ASSERT_TRUE(CreateProcessW(nullptr, line.c_str(), nullptr, nullptr, false, 0, nullptr, nullptr,
                             &startup, &child));
  ::unsetenv("QVK_ECHO_FILE");
  EXPECT_EQ(GetProcessId(child.hProcess), child.dwProcessId);
  EXPECT_EQ(GetProcessId(child.hThread), 0u);  // a thread handle names no process
  // The handle stays open after the wait, so the read below meets a child that is still named but
  // no longer runs.
  ASSERT_EQ(WaitForSingleObject(child.hProcess, kMemoryEndWaitMs), WAIT_OBJECT_0);
  uint8_t byte = 0;
  size_t read = 1;
  // The address is one of this process and need not exist in the child: the ended child is refused
  // before a copy is tried.
  EXPECT_FALSE(ReadProcessMemory(child.hProcess, &byte, &byte, 1, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(sys::GetLastError(), ERROR_PARTIAL_COPY);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
}

}  // namespace
}  // namespace qvk::process
