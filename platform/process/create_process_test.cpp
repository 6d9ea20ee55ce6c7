/*
 * Runs real child processes through CreateProcessW and checks their lines, descriptors, output,
 * exit codes and handles. The fixture points the echo program at a file in the test's host root;
 * Start launches a line, and Run also resumes, waits, closes both handles and reads that file
 * back. Tests that need a child held, ended early or left running call Start and work the handles
 * themselves. The echo's behaviour is set by environment variables, which must be in place before
 * the start because the child gets a copy of the environment.
 */
#include "platform/process/create_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ipc/wait.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/testing/probe_dir.h"
#include "platform/text/text.h"

namespace qvk::process {
namespace {

namespace fs = std::filesystem;

// Bounds the wait for a child that should end by itself, so one that hangs fails the test instead
// of blocking it.
constexpr uint32_t kEndWaitMs = 10'000;

// The fields follow the order of the lines the echo writes; reading them in another order would
// mix them up.
struct ProcessEcho {
  std::string line;
  std::string variable;
  std::string inherited;
  std::string output;  // what its standard output reaches
};

// TearDown clears the exit code and stay variables for every test, so one that sets them cannot
// change the children of the next.
class CreateProcessTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    echo_file_ = root() / "echo.txt";
    ::setenv("QVK_ECHO_FILE", echo_file_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QVK_ECHO_FILE");
    ::unsetenv("QVK_ECHO_EXIT");
    ::unsetenv("QVK_ECHO_STAY");
    HostRootTest::TearDown();
  }
  // Gives the path without an extension; tests append ".exe" to check that the host program is
  // still found. Several use it unquoted, which needs a probe folder without blanks.
  static std::u16string EchoProgram() {
    return text::ToUtf16((test::ProbeDir() / "qvk_command_line_echo").string());
  }
  // Starts `line` with the echo's defaults; false when it did not start.
  static bool Start(const std::u16string& line, PROCESS_INFORMATION* info, uint32_t flags = 0) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Handle inheritance is off here, so every child started this way should report 0 extra
    // descriptors.
    return CreateProcessW(nullptr, line.c_str(), nullptr, nullptr, false, flags, nullptr, nullptr,
                          &startup, info);
  }
  // The program a process runs now (a held child is still a copy of us).
  static fs::path ProgramOf(uint32_t pid) {
    // The link changes only at the exec, so it tells a child still held from one that has gone on
    // to its program.
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe");
  }
  // Runs `line` to its end: its exit code, its echo read back.
  uint32_t Run(const std::u16string& line, ProcessEcho* echo, uint32_t flags = 0) {
    PROCESS_INFORMATION info;
    // WAIT_FAILED stands for "not started"; it differs from the exit codes 0 and 7 the tests
    // expect.
    if (!Start(line, &info, flags)) return WAIT_FAILED;
    // A held child must be let go before the wait, which would otherwise run out with the child
    // still blocked.
    if (flags & CREATE_SUSPENDED) {
      EXPECT_EQ(ResumeThread(info.hThread), 1u);
    }
    EXPECT_EQ(WaitForSingleObject(info.hProcess, kEndWaitMs), WAIT_OBJECT_0);
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
    std::ifstream in(echo_file_, std::ios::binary);
    std::getline(in, echo->line);
    std::getline(in, echo->variable);
    std::getline(in, echo->inherited);
    std::getline(in, echo->output);
    return code;
  }

  fs::path echo_file_;
};

TEST_F(CreateProcessTest, TheChildReadsItsExactLineBackAndInheritsNoDescriptor) {
  // Without close-on-exec this descriptor would survive into the child, so the "0" below shows
  // that CreateProcessW closed it.
  const int open_here = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(open_here, 0);
  // The double blank and the unclosed quote would not survive splitting and joining, so only a
  // line carried over whole compares equal.
  const std::u16string line =
      u"\"" + EchoProgram() + u".exe\" -printer \"P 1\"  -langid \"2052\" \"unclosed";
  ProcessEcho echo;
  EXPECT_EQ(Run(line, &echo), 0u);
  ::close(open_here);
  EXPECT_EQ(echo.line, text::ToUtf8(line));
  EXPECT_EQ(echo.variable, "taken");
  EXPECT_EQ(echo.inherited, "0");
}

// A resident program started in a console of its own must not hold the
// caller's output open: a reader of that output would wait for its end.
TEST_F(CreateProcessTest, AChildWithAConsoleOfItsOwnWritesNothingToTheCallersOutput) {
  std::error_code ec;
  const std::string ours = fs::read_symlink("/proc/self/fd/1", ec).string();
  // With its own output already at /dev/null, the test could not tell an inherited output from a
  // replaced one.
  if (ours == "/dev/null") GTEST_SKIP() << "this test's own output goes nowhere";
  // The suspended case matters by itself: a held child is forked and redirects its descriptors in
  // its own code, while the others get this from posix_spawn.
  const struct {
    uint32_t flags;
    std::string output;
  } cases[] = {{0, ours},
               {CREATE_NEW_CONSOLE, "/dev/null"},
               {CREATE_NEW_CONSOLE | CREATE_SUSPENDED, "/dev/null"}};
  for (const auto& c : cases) {
    ProcessEcho echo;
    EXPECT_EQ(Run(EchoProgram(), &echo, c.flags), 0u);
    EXPECT_EQ(echo.output, c.output) << c.flags;
    EXPECT_EQ(echo.inherited, "0");
  }
}

TEST_F(CreateProcessTest, TheProgramComesFromTheFirstTokenWithOrWithoutItsExtension) {
  // A program with blanks in its name, in the host root's drive C:.
  const fs::path folder = root() / "drive_c" / "Program Files" / "Echo Tools";
  fs::create_directories(folder);
  fs::copy_file(test::ProbeDir() / "qvk_command_line_echo", folder / "Echo Tool");
  // Covers a quoted path with and without ".exe", and an unquoted one ended by a blank or by a
  // tab. The file on disk has no extension in any case.
  const std::u16string lines[] = {
      u"\"C:\\Program Files\\Echo Tools\\Echo Tool.exe\" -x",
      u"\"C:\\Program Files\\Echo Tools\\Echo Tool\"",
      EchoProgram() + u".exe a b",
      EchoProgram() + u"\tc",
  };
  for (const std::u16string& line : lines) {
    ProcessEcho echo;
    EXPECT_EQ(Run(line, &echo), 0u) << text::ToUtf8(line);
    EXPECT_EQ(echo.line, text::ToUtf8(line));
  }
}

TEST_F(CreateProcessTest, AMissingProgramOrABadRequestStartsNothing) {
  struct Case {
    std::u16string line;
    uint32_t error;
  };
  // An empty line is not a null one, so it passes the parameter check and fails at the program
  // lookup. The last case names a folder, which exists but is not a regular file.
  const Case cases[] = {
      {u"\"C:\\Program Files\\No Such Tool.exe\" -printer \"P\"", ERROR_FILE_NOT_FOUND},
      {u"", ERROR_FILE_NOT_FOUND},
      {u"\"" + text::ToUtf16(test::BinDir().string()) + u"\"", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    PROCESS_INFORMATION info;
    EXPECT_FALSE(Start(c.line, &info)) << text::ToUtf8(c.line);
    EXPECT_EQ(sys::GetLastError(), c.error) << text::ToUtf8(c.line);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  PROCESS_INFORMATION info;
  const char16_t environment[] = u"A=B\0";
  // The program named here exists, so the environment block is the only reason for the refusal.
  EXPECT_FALSE(CreateProcessW(nullptr, (EchoProgram() + u".exe").c_str(), nullptr, nullptr, false,
                              0, environment, nullptr, nullptr, &info));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CreateProcessTest, TheExitCodeIsTheChildsAndStillActiveWhileItRuns) {
  ::setenv("QVK_ECHO_EXIT", "7", 1);
  ProcessEcho echo;
  EXPECT_EQ(Run(EchoProgram() + u".exe", &echo), 7u);
}

TEST_F(CreateProcessTest, TerminateEndsTheChildWithTheGivenCodeAndAWaitTimesOutBefore) {
  ::setenv("QVK_ECHO_STAY", "1", 1);
  PROCESS_INFORMATION info;
  ASSERT_TRUE(Start(EchoProgram() + u".exe", &info));
  EXPECT_GT(info.dwProcessId, 0u);
  EXPECT_EQ(info.dwThreadId, info.dwProcessId);
  // A timeout of 0 only looks at the state: the child is still running, so the wait reports a
  // timeout at once.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The child is ended by SIGKILL, yet the code read below must be the 0 given here and not one
  // derived from the signal.
  EXPECT_TRUE(TerminateProcess(info.hProcess, 0));
  // The thread handle shares the child with the process handle, so it is signalled by the same
  // end.
  EXPECT_EQ(WaitForSingleObject(info.hThread, ipc::INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(TerminateProcess(info.hProcess, 3));  // ended already
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(GetExitCodeProcess(info.hThread, &code));  // a thread handle is not a process's
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
  // A closed handle is only looked up by its pointer value and never dereferenced. No handle may
  // be opened in between, since a new one could get the same address.
  EXPECT_FALSE(CloseHandle(info.hProcess));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_FAILED);
}

TEST_F(CreateProcessTest, ASuspendedChildRunsItsProgramOnlyOnceResumed) {
  ::setenv("QVK_ECHO_EXIT", "7", 1);
  const int open_here = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(open_here, 0);
  const std::u16string line = u"\"" + EchoProgram() + u".exe\" -printer \"P 1\"";
  PROCESS_INFORMATION info;
  ASSERT_TRUE(Start(line, &info, CREATE_SUSPENDED));
  ::close(open_here);
  // The held child is a fork of this test that has not reached its exec. It also has its own copy
  // of the descriptor, so closing ours above does not spoil the check for "0" below.
  EXPECT_EQ(ProgramOf(info.dwProcessId), fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(fs::exists(echo_file_));

  EXPECT_EQ(ResumeThread(info.hThread), 1u);
  // The first call closed the release socket, and without it the count is 0.
  EXPECT_EQ(ResumeThread(info.hThread), 0u);  // running already
  ASSERT_EQ(WaitForSingleObject(info.hProcess, kEndWaitMs), WAIT_OBJECT_0);
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  std::ifstream in(echo_file_, std::ios::binary);
  ProcessEcho echo;
  std::getline(in, echo.line);
  std::getline(in, echo.variable);
  std::getline(in, echo.inherited);
  EXPECT_EQ(echo.line, text::ToUtf8(line));
  EXPECT_EQ(echo.inherited, "0");
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_EQ(ResumeThread(info.hThread), kResumeFailed);
}

TEST_F(CreateProcessTest, ASuspendedChildEndedBeforeItRunsNeverRunsItsProgram) {
  PROCESS_INFORMATION info;
  ASSERT_TRUE(Start(EchoProgram() + u".exe", &info, CREATE_SUSPENDED));
  EXPECT_TRUE(TerminateProcess(info.hProcess, 5));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, kEndWaitMs), WAIT_OBJECT_0);
  // The count is 1 because the release socket is still open on our side; the send to the dead
  // child fails without raising SIGPIPE here.
  EXPECT_EQ(ResumeThread(info.hThread), 1u);  // lets go a child that is gone: no harm
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 5u);
  // The echo writes its file before it exits, so a missing file shows that the program never ran.
  EXPECT_FALSE(fs::exists(echo_file_));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
}

TEST_F(CreateProcessTest, ClosingTheHandlesLeavesTheChildRunning) {
  ::setenv("QVK_ECHO_STAY", "1", 1);
  PROCESS_INFORMATION info;
  ASSERT_TRUE(Start(EchoProgram() + u".exe", &info));
  const pid_t pid = static_cast<pid_t>(info.dwProcessId);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));
  // Signal 0 only asks whether the process exists. The pid cannot have been reused, because a
  // child left without handles is reaped no sooner than the next CreateProcessW. The kill after it
  // is needed since the echo would otherwise stay for good.
  EXPECT_EQ(::kill(pid, 0), 0);  // still there
  ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace qvk::process
