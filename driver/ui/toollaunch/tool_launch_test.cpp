/*
 * Checks the tool launches in two ways: the command lines as plain text, then real programs
 * started from the test's thread. A started program is followed by two traces, its process id in a
 * registry and its window found by title. The doubles also leave their command line in a file
 * whose path they get through the environment. The registries outlive a test and are keyed by
 * thread, so a test that left an entry behind would change what the next one's launch does.
 */
#include "driver/ui/toollaunch/tool_launch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process_memory.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::driver {
namespace {

TEST(ToolCommandLine, IsTheToolsLineWholeWithTheValuesInQuotes) {
  struct Case {
    std::u16string_view file;
    std::u16string_view line;
  };
  const Case cases[] = {
      {kUtilityToolFile, u"\"F/QVK7100 UtilityTool.exe\" -printer \"P 1\" -langid \"2052\""},
      {kEncodingToolFile, u"\"F/QVK7100EncodingTool.exe\" -printer \"P 1\" -langid \"2052\""},
      {kFirmwareToolFile, u"\"F/QVK7100 FWUpdate.exe\" -printer \"P 1\" -langid \"2052\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolCommandLine(u"F/", c.file, u"P 1", 2052), c.line);
  // The window is 2^64 - 1, which a signed conversion would print as -1, and the address is 2^47,
  // too big for 32 bits. The printer name comes twice, first bare and then in quotes after
  // -printer.
  EXPECT_EQ(
      AreaEditorCommandLine(u"F/", u"P 1", 18446744073709551615u, 140737488355328u, 4242, 1033),
      u"\"F/QVK7100 BlackValidArea.exe\" P 1 -printer \"P 1\" -handleid "
      u"\"18446744073709551615\" -blackarea \"140737488355328\" -processid \"4242\" "
      u"-langid \"1033\"");
}

TEST(ToolCommandLine, APrinterNameThatCouldAddOptionsGivesNoLineAndALongOneIsKeptWhole) {
  // A quote or a line break could add options; white space at the end (or a
  // name of nothing else) is trimmed by the tool, which would serve another
  // queue.
  for (std::u16string_view printer : {u"P\"1", u"P\" -blackarea \"1", u"P\r1", u"P\n1", u"P1 ",
                                      u"P1\t", u"P1\u3000", u" ", u"\t", u"\u3000", u" \u3000 "}) {
    SCOPED_TRACE(text::ToUtf8(printer));
    EXPECT_FALSE(PrinterNameFitsToolLine(printer));
    EXPECT_FALSE(ToolCommandLine(u"F/", kUtilityToolFile, printer, 1033));
    EXPECT_FALSE(AreaEditorCommandLine(u"F/", printer, 1, 2, 3, 1033));
  }
  // White space before or inside the name stays the name's.
  for (std::u16string_view printer : {u" P1", u"P 1", u"P\u30001", u""}) {
    // The empty name passes: it has no last character that could be trimmed.
    SCOPED_TRACE(text::ToUtf8(printer));
    EXPECT_TRUE(PrinterNameFitsToolLine(printer));
  }
  const std::u16string printer(300, u'p');
  const auto line = ToolCommandLine(u"F/", kUtilityToolFile, printer, 1033);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, u"\"F/QVK7100 UtilityTool.exe\" -printer \"" + printer + u"\" -langid \"1033\"");
}

TEST(ToolFolderOfModule, IsTheModulesFolderWithItsSeparator) {
  // Static, so that its address lies inside the test program's own image; a local would be on the
  // stack, which belongs to no module.
  static const int here = 0;
  EXPECT_EQ(ToolFolderOfModule(&here), text::ToUtf16(test::BinDir().string()) + u"/");
  EXPECT_EQ(ToolFolderOfModule(nullptr), u"");
}

// Tools started from the test's thread, in the test's own host root: the
// maintenance utility and the firmware stand-in from the build's program
// folder, the editor and encoding doubles from theirs.
class ToolLaunchTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    // Set before a test launches anything, because a child process gets its environment when it
    // starts.
    lines_file_ = root() / "tool_lines.txt";
    ::setenv("QVK_TOOL_LINE_FILE", lines_file_.c_str(), 1);
    programs_ = text::ToUtf16(test::BinDir().string()) + u"/";
    doubles_ = programs_ + u"tool_doubles/";
    dm_ = std::make_unique<settings::PrivateDevmode>();
    dm_->UiLanguage = 2052;
    public_dm_.dmOrientation = 2;
  }
  // EndThreadTool waits for the process alone, and the entry goes later, when the watcher next
  // looks. Without the second wait, the next test's launch from this thread could meet the old
  // entry and start nothing.
  void TearDown() override {
    for (ToolProcessRegistry* registry :
         {&UtilityToolRegistry(), &FirmwareToolRegistry(), &EncodingToolRegistry()}) {
      EndThreadTool(*registry);
      Forgotten(*registry);
    }
    ::unsetenv("QVK_TOOL_LINE_FILE");
    HostRootTest::TearDown();
  }
  // The sheet points into the fixture and owns neither record, so it must not outlive the test.
  ToolSheet Sheet(const std::u16string& folder, std::u16string printer = u"P1") {
    return {folder, std::move(printer), dm_.get(), &public_dm_};
  }
  // A launch returns before the new process has made its window, so the title is polled for. The
  // assignment inside the condition keeps the last look's result: the window, or nullopt when the
  // wait gave up.
  static std::optional<ui::HostWindow> Shown(std::u16string_view title) {
    std::optional<ui::HostWindow> window;
    ui::WaitUntil([&] { return (window = ui::FindHostWindow(title)).has_value(); });
    return window;
  }
  // Waits until the calling thread's entry is gone: the watcher forgot it.
  static bool Forgotten(ToolProcessRegistry& registry) {
    const uint32_t thread = sys::GetCurrentThreadId();
    return ui::WaitUntil([&] { return !registry.RunningProcessId(thread); });
  }
  // A file that was never created reads as no lines, which is how a test sees that no double ran.
  std::vector<std::string> Lines() const {
    std::ifstream in(lines_file_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path lines_file_;
  std::u16string programs_;
  std::u16string doubles_;
  // The editor's command line carries an address inside this object, so it must stay in place
  // while the editor runs.
  std::unique_ptr<settings::PrivateDevmode> dm_;
  spool::DevMode public_dm_{};
};

TEST_F(ToolLaunchTest, TheUtilityStartsOnceASecondRequestBringsItToTheFrontAndItsEndIsForgotten) {
  const uint32_t thread = sys::GetCurrentThreadId();
  LaunchUtilityTool(Sheet(programs_));
  const auto window = Shown(u"P1_UtilityTool");
  ASSERT_TRUE(window);
  const auto started = UtilityToolRegistry().RunningProcessId(thread);
  ASSERT_TRUE(started);
  EXPECT_EQ(window->processId, *started);
  // Not in front after the first launch, so the true value further down can come from nothing but
  // the second request.
  EXPECT_FALSE(window->foreground);

  LaunchUtilityTool(Sheet(programs_));
  EXPECT_EQ(UtilityToolRegistry().RunningProcessId(thread), started);
  EXPECT_TRUE(ui::FindHostWindow(u"P1_UtilityTool")->foreground);
  // The editor shares the utility's registry: while the utility runs, the
  // thread's request starts nothing.
  LaunchAreaEditor(Sheet(doubles_), nullptr, 2);
  EXPECT_EQ(UtilityToolRegistry().RunningProcessId(thread), started);

  std::string error;
  ASSERT_TRUE(ui::CloseHostWindow(u"P1_UtilityTool", &error)) << error;
  // The entry outlasts the window until the watcher sees the process end; a launch before that
  // would look for a window to raise instead of starting the tool anew.
  ASSERT_TRUE(Forgotten(UtilityToolRegistry()));
  LaunchUtilityTool(Sheet(programs_));
  const auto again = UtilityToolRegistry().RunningProcessId(thread);
  ASSERT_TRUE(again);
  EXPECT_NE(again, started);
  ASSERT_TRUE(Shown(u"P1_UtilityTool"));
  EXPECT_TRUE(Lines().empty());  // the editor never started
}

TEST_F(ToolLaunchTest, APagesEndEndsItsThreadsToolWithExitCodeZeroAndOnlyThat) {
  std::optional<uint32_t> other_thread_tool;
  std::atomic<bool> end_other = false;
  std::optional<uint32_t> other_exit;
  std::thread other([&] {
    LaunchUtilityTool(Sheet(programs_, u"P2"));
    other_thread_tool = UtilityToolRegistry().RunningProcessId(sys::GetCurrentThreadId());
    ui::WaitUntil([&] { return end_other.load(); });
    // Must run on this thread, as EndThreadTool takes the caller's id as its key; the fixture's
    // cleanup on the main thread could not reach this entry.
    other_exit = EndThreadTool(UtilityToolRegistry());
    Forgotten(UtilityToolRegistry());
  });
  LaunchUtilityTool(Sheet(programs_));
  ASSERT_TRUE(Shown(u"P1_UtilityTool"));
  ASSERT_TRUE(Shown(u"P2_UtilityTool"));
  EXPECT_EQ(EndThreadTool(UtilityToolRegistry()), 0u);
  EXPECT_TRUE(Forgotten(UtilityToolRegistry()));
  EXPECT_TRUE(ui::FindHostWindow(u"P2_UtilityTool"));  // the other thread's tool runs on
  end_other = true;
  // The join also makes the other thread's two plain results readable here; just the flag is
  // atomic.
  other.join();
  ASSERT_TRUE(other_thread_tool);
  EXPECT_EQ(other_exit, 0u);
  EXPECT_EQ(EndThreadTool(UtilityToolRegistry()), std::nullopt);  // none left
}

TEST_F(ToolLaunchTest, TheEditorGetsItsLineAndTheOrientationAndTheEncodingToolItsOwn) {
  // Differs from the public orientation, 2, so the 2 found after the launch proves the copy. Page
  // id 3 selects the back side.
  dm_->Graphic[settings::kBackSide].printArea.orientation = 1;
  // Just a number to carry: 0x1234 must appear on the line as 4660.
  const auto dialog = reinterpret_cast<ui::HWND>(uintptr_t{0x1234});
  LaunchAreaEditor(Sheet(doubles_, u"P 1"), dialog, 3);
  ASSERT_TRUE(Shown(u"P 1_BlackValidArea"));
  // The editor reads the record out of this process: it was named as allowed to.
  const auto editor = UtilityToolRegistry().RunningProcessId(sys::GetCurrentThreadId());
  ASSERT_TRUE(editor);
  EXPECT_EQ(process::MemoryReaderAllowed(), *editor);
  EXPECT_EQ(dm_->Graphic[settings::kBackSide].printArea.orientation, 2);
  // The offset is written out, 16268 bytes in all, so a change in the record's layout fails here
  // instead of passing unnoticed.
  const uintptr_t address = reinterpret_cast<uintptr_t>(dm_.get()) + 20 + 8648 + 7600;
  const std::string editor_line =
      text::ToUtf8(doubles_) + "QVK7100 BlackValidArea.exe\" P 1 -printer \"P 1\" -handleid \"" +
      std::to_string(0x1234) + "\" -blackarea \"" + std::to_string(address) + "\" -processid \"" +
      std::to_string(::getpid()) + "\" -langid \"2052\"";
  // Starts although the editor is still running, since the encoding tool has its own registry. The
  // editor's window was awaited first, which keeps the two recorded lines in launch order.
  LaunchEncodingTool(Sheet(doubles_, u"P 1"));
  ASSERT_TRUE(Shown(u"P 1 Encoding Tool"));
  const std::vector<std::string> expected = {
      "\"" + editor_line, "\"" + text::ToUtf8(doubles_) +
                              "QVK7100EncodingTool.exe\" -printer \"P 1\" -langid \"2052\""};
  EXPECT_EQ(Lines(), expected);
}

// The tool titles itself in the pages' language: a second press finds it by
// that title (here a window of the test's own stands in for the tool's).
TEST_F(ToolLaunchTest, ASecondPressFindsTheEncodingToolByItsTitleInThePagesLanguage) {
  LaunchEncodingTool(Sheet(doubles_, u"P1"));
  ASSERT_TRUE(Shown(u"P1 Encoding Tool"));
  ui::DialogTemplate chinese;
  chinese.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE;
  chinese.cx = 100;
  chinese.cy = 40;
  chinese.title = u"P1 编码工具";
  const ui::HWND window = ui::CreateDialogIndirectParamW(
      chinese, nullptr, [](ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM) -> intptr_t { return 0; }, 0);
  ASSERT_TRUE(window);
  LaunchEncodingTool(Sheet(doubles_, u"P1"));
  EXPECT_EQ(ui::GetForegroundWindow(), window);
  // With the Chinese title gone, the next request has to fall back to the other title.
  ui::DestroyWindow(window);
  LaunchEncodingTool(Sheet(doubles_, u"P1"));  // none in Chinese: the English title
  EXPECT_TRUE(ui::FindHostWindow(u"P1 Encoding Tool")->foreground);
  EXPECT_EQ(Lines().size(), 1u);  // started once
}

TEST_F(ToolLaunchTest, TheFirmwareStandInShowsItsWindowAndIsForgottenOnceClosed) {
  LaunchFirmwareTool(programs_, u"P1", 1033);
  ASSERT_TRUE(Shown(u"P1_FW Update"));
  ASSERT_TRUE(FirmwareToolRegistry().RunningProcessId(sys::GetCurrentThreadId()));
  std::string error;
  ASSERT_TRUE(ui::CloseHostWindow(u"P1_FW Update", &error)) << error;
  EXPECT_TRUE(Forgotten(FirmwareToolRegistry()));
}

TEST_F(ToolLaunchTest, AMissingProgramOrAQuotedPrinterRegistersNothing) {
  const uint32_t thread = sys::GetCurrentThreadId();
  // The test's root holds no such program, so the start itself fails. The result is not checked,
  // as false stands for a refused name.
  LaunchUtilityTool(Sheet(text::ToUtf16(root().string()) + u"/"));
  EXPECT_FALSE(UtilityToolRegistry().RunningProcessId(thread));
  for (std::u16string_view printer : {u"P\"1", u"P1 ", u"\u3000"}) {
    EXPECT_FALSE(LaunchUtilityTool(Sheet(programs_, std::u16string(printer))));
    EXPECT_FALSE(UtilityToolRegistry().RunningProcessId(thread));
  }
  // This launch returns nothing, so the registry is the one place where the refusal shows.
  LaunchFirmwareTool(programs_, u"P\n1", 1033);
  EXPECT_FALSE(FirmwareToolRegistry().RunningProcessId(thread));
}

}  // namespace
}  // namespace qvk::driver
