/*
 * Checks the error texts, the message box and the waiting of the hidden program runs. The run
 * tests rest on a fixture that can put an echo program under a chosen name: without it a start
 * fails as file not found, and with it the command line that was run can be read back.
 */
#include "silentinstall/setupwizard/spooler/program_runs.h"

#include <gtest/gtest.h>

#include "platform/process/echo_program_fixture.h"
#include "platform/process/shell_execute.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box_testing.h"

namespace qvk::setup {
namespace {

TEST(ProgramStartErrorText, EachStartErrorHasItsText) {
  // Plain numbers pin the table to the Windows error values. The last two, 1 and 1722, have no
  // entry and must get the fallback text.
  const std::pair<uint32_t, const char16_t*> cases[] = {
      {2, u"The specified file was not found."},
      {3, u"The specified path was not found."},
      {5, u"Access to the specified file is denied."},
      {8, u"There is not enough memory to perform the specified action."},
      {32, u"A sharing violation occurred."},
      {1155, u"There is no application associated with the given file name extension."},
      {1156, u"The Dynamic Data Exchange (DDE) transaction failed."},
      {1157, u"One of the library files necessary to run the application can't be found."},
      {1223,
       u"The function prompted the user for additional information, but the user canceled the "
       u"request."},
      {1, u"Other error occurred."},
      {1722, u"Other error occurred."},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(ProgramStartErrorText(error), text) << error;
  }
}

using ProgramRunsTest = test::EchoProgramTest;

// No echo program is put in place here, so each start in this test fails.
TEST_F(ProgramRunsTest, AMissingRundll32IsShownInAnInteractiveRunOnly) {
  ui::MessageBoxStandIn boxes;
  uint32_t error = 0;
  EXPECT_FALSE(RunRundll32(u"printui.dll,PrintUIEntry /dl", &error, true));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  const auto calls = boxes.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"The specified file was not found.");
  EXPECT_EQ(calls[0].caption, u"ERROR");
  EXPECT_EQ(calls[0].type, ui::MB_ICONERROR);

  // Reset so that the next check cannot pass on the value left by the first run.
  error = 0;
  EXPECT_FALSE(RunRundll32(u"printui.dll,PrintUIEntry /dl", &error, false));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  // Still the one box of the interactive run; the quiet run added none.
  EXPECT_EQ(boxes.Calls().size(), 1u);
  EXPECT_FALSE(RunProgram(u"pnputil", u"/enum-drivers", &error));
  EXPECT_EQ(boxes.Calls().size(), 1u);
}

TEST_F(ProgramRunsTest, ARunIsTheSystemDirectorysProgramAndIsWaitedFor) {
  PutEchoProgram("pnputil");
  uint32_t error = 0;
  ASSERT_TRUE(RunProgram(u"pnputil", u"/add-driver C:\\Temp\\QVK7100.inf", &error));
  // Waited for: the program has written its line when the run returns.
  EXPECT_EQ(EchoedLineNow(),
            "\"C:\\Windows\\System32\\pnputil.exe\" /add-driver C:\\Temp\\QVK7100.inf");
}

TEST_F(ProgramRunsTest, TheRescanRunsPnputilAndIsLoggedWhetherItRanOrNot) {
  InstallerLog log;
  // This first rescan finds no pnputil and the second one does, yet both must leave the same log
  // line.
  ScanForHardwareChanges(log);
  PutEchoProgram("pnputil");
  ScanForHardwareChanges(log);
  // Only the second rescan can have echoed. The two spaces come from the leading space in the
  // rescan's parameters.
  EXPECT_EQ(EchoedLineNow(), "\"C:\\Windows\\System32\\pnputil.exe\"  /scan-devices");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"0>Install: Scan for hardware changes.\n",
                                                   "0>Install: Scan for hardware changes.\n"}));
}

}  // namespace
}  // namespace qvk::setup
