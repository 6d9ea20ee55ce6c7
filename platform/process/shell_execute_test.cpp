#include "platform/process/shell_execute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process/echo_program_fixture.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::process {
namespace {

namespace fs = std::filesystem;

class ShellExecuteTest : public test::EchoProgramTest {
 protected:
  void PutFile(const std::string& name) { std::ofstream(system_ / name) << "x"; }
  static SHELLEXECUTEINFOW Request(const char16_t* file, const char16_t* parameters = nullptr,
                                   const char16_t* verb = u"open") {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_HIDE;
    return info;
  }
};

TEST_F(ShellExecuteTest, ABareNameRunsTheSystemDirectorysProgramWithItsParameters) {
  PutEchoProgram("rundll32");
  SHELLEXECUTEINFOW info = Request(u"rundll32", u"printui.dll,PrintUIEntry /ia /q");
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, test::kProcessWaitMs), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_EQ(EchoedLine(),
            "\"C:\\Windows\\System32\\rundll32.exe\" printui.dll,PrintUIEntry /ia /q");
}

TEST_F(ShellExecuteTest, StartFailuresGiveTheShellsErrors) {
  PutFile("notes.txt");
  PutFile("locked");  // the program "locked.exe", not executable
  fs::permissions(system_ / "locked", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char16_t* file;
    const char16_t* verb;
    uint32_t error;
  };
  const Case cases[] = {
      // Beside the test program, never looked for there.
      {u"qvk_command_line_echo", u"open", ERROR_FILE_NOT_FOUND},
      {u"pnputil", u"open", ERROR_FILE_NOT_FOUND},
      {u"C:\\No Such Folder\\tool.exe", u"open", ERROR_PATH_NOT_FOUND},
      {u"C:\\Windows\\System32\\notes.txt", u"open", ERROR_NO_ASSOCIATION},
      {u"C:\\Windows\\System32\\locked.exe", u"open", ERROR_ACCESS_DENIED},
      {u"rundll32", u"print", ERROR_NO_ASSOCIATION},
      {u"", u"open", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SHELLEXECUTEINFOW info = Request(c.file, nullptr, c.verb);
    EXPECT_FALSE(ShellExecuteExW(&info)) << text::ToUtf8(c.file);
    EXPECT_EQ(sys::GetLastError(), c.error) << text::ToUtf8(c.file);
    EXPECT_EQ(info.hProcess, nullptr);
  }
}

}  // namespace
}  // namespace qvk::process
