// The program started as its own process with a command line, as the UI
// plug-in starts it, against the simulated printer on a USB queue; driven
// with uiview as a person would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/process/command_line.h"
#include "platform/process/spawn.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::encoding {
namespace {

using test::kProcessWaitMs;
// Used twice in Start, as the binary's name in BinDir and inside the quoted path of the command
// line, so the two stay the same.
const char kProgram[] = "QVK7100EncodingTool";
constexpr uint32_t kUsbPort = 3;

// Keeps one tool process beside a simulator behind the USB queue P1. The title last passed to
// Shows ties the helpers together: View, Dump and TearDown address the window by it, so Shows has
// to come first.
class EncodingToolProcess : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    sim_ = StartSim({.usbPortNumber = kUsbPort});
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallUsbQueue(u"P1", kUsbPort));
    // Recording is on before a test starts the tool, so a box that opens right away, as for an
    // unknown printer, is there for BoxSays.
    ASSERT_TRUE(ui::HostMessageBoxes::Enable());
  }
  void TearDown() override {
    // Wait(0) asks without waiting. A tool still running is asked to close through its window,
    // given kProcessWaitMs and then terminated, all before the base fixture is taken down.
    if (tool_ && !tool_->Wait(0)) {
      std::string error;
      ui::CloseHostWindow(title_, &error);
      if (!tool_->Wait(kProcessWaitMs)) tool_->Terminate();
    }
    PortTest::TearDown();
  }
  void Start(const std::string& arguments) {
    // The path holds a space and is therefore quoted as the first word. Start("Card P") gives the
    // quoted path, one space and Card P, the part the tool takes as its arguments.
    const std::string line = "\"C:\\Program Files\\" + std::string(kProgram) + ".exe\" " + arguments;
    ::setenv(process::kCommandLineVariable, line.c_str(), 1);
    // The argument list stays empty because the line travels in the environment. The variable is
    // set just before and removed just after, so later children such as uiview do not inherit it.
    tool_ = process::SpawnedProcess::Start(test::BinDir() / kProgram, {});
    ::unsetenv(process::kCommandLineVariable);
    ASSERT_TRUE(tool_);
  }
  bool Shows(const std::u16string& title) {
    title_ = title;
    return ui::WaitUntil([&] { return ui::FindHostWindow(title).has_value(); }, kProcessWaitMs);
  }
  // A uiview verb on the tool's window.
  test::ChildResult View(std::vector<std::string> argv) {
    // The title goes in behind the verb and then uiview in front: type, 1001, abc becomes uiview,
    // type, the title, 1001, abc. The list must hold at least the verb, or begin() + 1 is past its
    // end.
    argv.insert(argv.begin() + 1, text::ToUtf8(title_));
    argv.insert(argv.begin(), "uiview");
    return test::RunChild(argv);
  }
  std::u16string Dump() {
    std::string error;
    // A failed dump becomes empty text, so a search in it finds nothing and a surrounding
    // WaitUntil polls again.
    return ui::DumpHostWindow(title_, &error).value_or(u"");
  }
  bool BoxSays(size_t number, const std::u16string& text, const std::u16string& caption) {
    // Boxes are counted from 0 over the whole test, so number 1 waits until two have been
    // recorded. A wrong text is still answered with OK, since EXPECT_EQ does not return and the
    // tool would otherwise stay blocked.
    if (!ui::HostMessageBoxes::WaitForCalls(number + 1, kProcessWaitMs)) return false;
    const auto call = ui::HostMessageBoxes::Calls()[number];
    EXPECT_EQ(call.text, text);
    EXPECT_EQ(call.caption, caption);
    return ui::HostMessageBoxes::AnswerBox(number, ui::IDOK);
  }
  // A press that runs a card operation: the window is busy until it ends
  // (one thread, the printer's pauses), longer than uiview waits for an
  // answer, so only what it does is looked at.
  void Press(const std::string& id) { View({"click", id}); }
  // The four buttons are enabled again once a press has ended.
  bool ButtonsEnabled() {
    return ui::WaitUntil(
        [&] {
          const std::u16string dump = Dump();
          // The line break before the 1 pins it to the start of a line; without it, an id that
          // merely ends in 1 would match too. All four are looked up in the same dump.
          for (const char16_t* button : {u"1007\tBUTTON\tenabled", u"1008\tBUTTON\tenabled",
                                         u"1009\tBUTTON\tenabled", u"\n1\tBUTTON\tenabled"}) {
            if (dump.find(button) == std::u16string::npos) return false;
          }
          return true;
        },
        kProcessWaitMs);
  }
  void Set(const std::string& key, const std::string& value) {
    std::string error;
    ASSERT_TRUE(sim_->printer().state().SetNamed(key, value, &error)) << error;
  }

  std::unique_ptr<printersim::SimServer> sim_;
  std::optional<process::SpawnedProcess> tool_;
  std::u16string title_;
};

// One process takes three write presses, so the box numbers run on: the illegal character is box 0
// and the refused coercivity box 1.
TEST_F(EncodingToolProcess, ReadsWritesAndTellsAsAPersonSeesIt) {
  Set("card.track1", "error:24");
  Start("-printer \"P1\" -langid \"1033\"");
  ASSERT_TRUE(Shows(u"P1 Encoding Tool"));
  const test::ChildResult list = test::RunChild({"uiview", "list"});
  EXPECT_NE(list.output.find("P1 Encoding Tool\t#32770\t"), std::string::npos) << list.output;

  // An illegal character: one box, nothing sent.
  ASSERT_EQ(View({"type", "1001", "abc"}).exitCode, 0);
  ASSERT_EQ(View({"check", "1004"}).exitCode, 0);
  ASSERT_EQ(View({"click", "1008"}).exitCode, 0);
  ASSERT_TRUE(BoxSays(0, u"Track1 has illegal character a", u"Error"));
  ASSERT_EQ(View({"wait"}).exitCode, 0);
  EXPECT_TRUE(sim_->Requests().empty());

  // Track 2 written, then the card read back into the edits.
  ASSERT_TRUE(ButtonsEnabled());
  // The edit of track 1 still holds abc, which would be refused again if the track stayed ticked.
  ASSERT_EQ(View({"click", "1004"}).exitCode, 0);  // track 1 unticked
  ASSERT_EQ(View({"type", "1002", "1234=5678?"}).exitCode, 0);
  ASSERT_EQ(View({"check", "1005"}).exitCode, 0);
  // Track 3 is typed but not ticked. Its text differs from what the read will show, so the wait
  // below cannot succeed on text left from before the read.
  ASSERT_EQ(View({"type", "1003", "typed"}).exitCode, 0);
  Press("1008");
  EXPECT_TRUE(ui::WaitUntil(
      [&] { return Dump().find(u"1003\tEDIT\tenabled\tvisible\tEmpty or Error: 24") != std::u16string::npos; },
      kProcessWaitMs))
      << text::ToUtf8(Dump());
  EXPECT_EQ(sim_->printer().state().Value("card.track2", ""), "1234=5678?");
  const std::u16string dump = Dump();
  EXPECT_NE(dump.find(u"1001\tEDIT\tenabled\tvisible\tEmpty or Error: 24"), std::u16string::npos);
  EXPECT_NE(dump.find(u"1002\tEDIT\tenabled\tvisible\t1234=5678?"), std::u16string::npos);

  // A refused coercivity: told under "Error", the buttons enabled again.
  ASSERT_TRUE(ButtonsEnabled());
  // With a negative C70 reply SetWriteMode answers 0, and WriteCard stops with WriteModeFailed
  // before a track is cached.
  Set("encoder.reply.C70", "negative:10");
  Press("1008");
  ASSERT_TRUE(BoxSays(1, u"Setup write mode fail", u"Error"));
  EXPECT_TRUE(ButtonsEnabled());

  ASSERT_EQ(View({"key", "escape"}).exitCode, 0);
  EXPECT_EQ(tool_->Wait(kProcessWaitMs), 0);
}

// Code 9 is shown as a bare error, while 24 in the test above also reads as empty. Track 3 holds
// 42, so its edit changing tells that the read has delivered.
TEST_F(EncodingToolProcess, ATrackErrorOtherThanEmptyShowsItsCode) {
  Set("card.track2", "error:9");
  Set("card.track3", "42");
  Start("-printer \"P1\"");
  ASSERT_TRUE(Shows(u"P1 Encoding Tool"));
  Press("1007");
  EXPECT_TRUE(ui::WaitUntil(
      [&] { return Dump().find(u"1003\tEDIT\tenabled\tvisible\t42") != std::u16string::npos; },
      kProcessWaitMs));
  EXPECT_NE(Dump().find(u"1002\tEDIT\tenabled\tvisible\tError: 9"), std::u16string::npos);
  // The tool handles no click while the read is still running, so the closing click waits for the
  // buttons.
  ASSERT_TRUE(ButtonsEnabled());
  ASSERT_EQ(View({"click", "1"}).exitCode, 0);
  EXPECT_EQ(tool_->Wait(kProcessWaitMs), 0);
}

TEST_F(EncodingToolProcess, WithoutAPrinterOptionTheWholeLineIsThePrinterInEnglish) {
  // The queue's name contains the option text itself. The English title then shows that 2052 was
  // taken as part of the name and not as a language.
  ASSERT_TRUE(printersim::InstallUsbQueue(u"Card P -langid 2052", kUsbPort));
  Start("Card P -langid 2052");
  EXPECT_TRUE(Shows(u"Card P -langid 2052 Encoding Tool"));
}

TEST_F(EncodingToolProcess, APrinterNoQueueHasIsToldAndEndsTheTool) {
  Start("-printer \"Nowhere\" -langid \"1033\"");
  ASSERT_TRUE(BoxSays(0, u"Open printer fail", u"Error"));
  // The exit code is 0 after a failed open as well, so the box is the sign of the failure.
  EXPECT_EQ(tool_->Wait(kProcessWaitMs), 0);
  EXPECT_FALSE(ui::FindHostWindow(u"Nowhere Encoding Tool"));
}

TEST_F(EncodingToolProcess, ASpanishLineShowsTheSpanishTexts) {
  Start("-printer \"P1\" -langid \"1034\"");
  ASSERT_TRUE(Shows(u"P1 Herramienta de codificación"));
  EXPECT_NE(Dump().find(u"1007\tBUTTON\tenabled\tvisible\tLeer"), std::u16string::npos);
}

TEST_F(EncodingToolProcess, AQueuedJobEndsItWithoutAWindowOrABox) {
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P1", &printer));
  spool::DocInfo doc;
  doc.docName = u"card";
  // A started document that is not ended keeps a job in the queue while the tool starts; it is
  // aborted after the checks.
  ASSERT_NE(spool::StartDocPrinter(printer, doc), 0u);
  Start("-printer \"P1\" -langid \"1033\"");
  // The process has to end first, or the missing box and window could just mean that it was too
  // early to see them.
  EXPECT_EQ(tool_->Wait(kProcessWaitMs), 0);
  EXPECT_TRUE(ui::HostMessageBoxes::Calls().empty());
  EXPECT_FALSE(ui::FindHostWindow(u"P1 Encoding Tool"));
  spool::AbortPrinter(printer);
  spool::ClosePrinter(printer);
}

}  // namespace
}  // namespace qvk::encoding
