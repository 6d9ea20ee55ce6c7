// The program started as its own process with a command line, as the UI
// plug-in starts it: its window's title, its pipe, and its start-up failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/net/socket_library.h"
#include "platform/process/command_line.h"
#include "platform/process/spawn.h"
#include "platform/system/win32_errors.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {
namespace {

using test::kProcessWaitMs;
const char kProgram[] = "QVK7100 UtilityTool";

class UtilityToolProcess : public test::HostRootTest {
 protected:
  void TearDown() override {
    if (tool_ && !tool_->Wait(0)) {
      std::string error;
      ui::CloseHostWindow(title_, &error);
      if (!tool_->Wait(kProcessWaitMs)) tool_->Terminate();
    }
    HostRootTest::TearDown();
  }

  // Starts the program with `arguments` after its quoted path, as a parent
  // passes a Windows command line.
  void Start(const std::string& arguments) {
    const std::string line =
        "\"C:\\Program Files\\" + std::string(kProgram) + ".exe\" " + arguments;
    ::setenv(process::kCommandLineVariable, line.c_str(), 1);
    tool_ = process::SpawnedProcess::Start(test::BinDir() / kProgram, {});
    ::unsetenv(process::kCommandLineVariable);
    ASSERT_TRUE(tool_);
  }

  bool Shows(const std::u16string& title) {
    title_ = title;
    return ui::WaitUntil([&] { return ui::FindHostWindow(title).has_value(); }, kProcessWaitMs);
  }

  std::optional<process::SpawnedProcess> tool_;
  std::u16string title_;
};

TEST_F(UtilityToolProcess, ThePluginsLineTitlesTheWindowWithThePrinter) {
  Start("-printer \"Card Printer A\" -langid \"2052\"");
  ASSERT_TRUE(Shows(u"Card Printer A_UtilityTool"));
  const test::ChildResult list = test::RunChild({"uiview", "list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.output.find("Card Printer A_UtilityTool\t#32770\t"), std::string::npos)
      << list.output;
  // No such queue: the device information cannot be read, so the start goes
  // on with the captions in the line's language and the client tree. The
  // title shows before the dialog's texts and tree are set: wait for them.
  const std::u16string expected[] = {
      u"1009\tSTATIC\tenabled\tvisible\t" + std::u16string(FindUiString(583, kLangChinese)),
      u"1015\tBUTTON\tenabled\thidden\t" + std::u16string(FindUiString(592, kLangChinese)),
      u"  tree: - " + std::u16string(FindUiString(346, kLangChinese)),
  };
  std::string error;
  std::u16string dump;
  const bool complete = ui::WaitUntil(
      [&] {
        dump = ui::DumpHostWindow(u"Card Printer A_UtilityTool", &error).value_or(u"");
        return std::all_of(std::begin(expected), std::end(expected), [&](const auto& line) {
          return dump.find(line) != std::u16string::npos;
        });
      },
      kProcessWaitMs);
  EXPECT_TRUE(complete) << error << text::ToUtf8(dump);
  ASSERT_TRUE(ui::CloseHostWindow(u"Card Printer A_UtilityTool", &error)) << error;
  EXPECT_EQ(tool_->Wait(kProcessWaitMs), 0);
}

TEST_F(UtilityToolProcess, ServesItsPipeUntilItCloses) {
  Start("-printer \"Card Printer A\"");
  ASSERT_TRUE(Shows(u"Card Printer A_UtilityTool"));
  const std::string pipe = "Card Printer AUTnamedpipe";
  const std::string reply = "reply of 2048 bytes: \"StartPrintJob\", then 2022 zero bytes\n";
  // The window shows before the server listens, and a job announced before
  // the dialog is initialised is not answered.
  EXPECT_TRUE(ui::WaitUntil(
      [&] {
        return test::RunChild({"qvk_status_send", "--pipe", pipe, "StartPrintJob"}).output == reply;
      },
      kProcessWaitMs));
  EXPECT_EQ(test::RunChild({"qvk_status_send", "--pipe", pipe, "EndPrintJob"}).output,
            "no reply\n");
  std::string error;
  ASSERT_TRUE(ui::CloseHostWindow(u"Card Printer A_UtilityTool", &error)) << error;
  EXPECT_EQ(tool_->Wait(kProcessWaitMs), 0);
  EXPECT_EQ(test::RunChild({"qvk_status_send", "--pipe", pipe, "--open-only"}).exitCode,
            static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST_F(UtilityToolProcess, WithoutArgumentsTheTitleIsTheProgramsAlone) {
  Start("");
  EXPECT_TRUE(Shows(u"UtilityTool"));
}

TEST_F(UtilityToolProcess, ASocketStartFailureShowsString103AndNoWindow) {
  ASSERT_TRUE(ui::HostMessageBoxes::Enable());
  ::setenv(net::kSocketsFailVariable, "1", 1);
  Start("-printer \"Card Printer A\"");
  ::unsetenv(net::kSocketsFailVariable);
  ASSERT_TRUE(ui::HostMessageBoxes::WaitForCalls(1, kProcessWaitMs));
  const auto calls = ui::HostMessageBoxes::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, u"Windows ?????????");
  EXPECT_EQ(calls[0].caption, u"QVK7100 UtilityTool");
  EXPECT_EQ(calls[0].type, ui::MB_OK);
  EXPECT_TRUE(ui::HostMessageBoxes::Answer(ui::IDOK));
  EXPECT_EQ(tool_->Wait(kProcessWaitMs), 0);
  EXPECT_FALSE(ui::FindHostWindow(u"Card Printer A_UtilityTool"));
}

}  // namespace
}  // namespace qvk::utility
