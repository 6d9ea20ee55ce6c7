// The program started as its own process with the UI plug-in's command line:
// it reads this process's record, shows its window to the window directory,
// takes a person's mouse through it, and hands the edited record back to this
// process's window, which reads it from the editor's memory while the send
// waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "driver/settings/area_handback.h"
#include "driver/settings/private_devmode.h"
#include "platform/process/command_line.h"
#include "platform/process/create_process.h"
#include "platform/process/process_memory.h"
#include "platform/process/spawn.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::area {
namespace {

using test::kProcessWaitMs;
// Both the program's file name in the build's folder and, through %hs, the path that heads the
// command line.
constexpr char kProgram[] = "QVK7100 BlackValidArea";
using settings::kAreaResultMessage;

// Plays the calling program: a dialog on its own thread stands for the window that receives the
// record, while the test thread starts the editor and drives it through the window directory.
class AreaEditorProcess : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    directory_ = std::make_unique<ui::WindowDirectoryServer>();
    // The dialog call blocks until the window is closed, so it needs a thread other than the
    // test's.
    caller_thread_ = std::thread([this] {
      ui::DialogTemplate dialog;
      dialog.style = ui::WS_POPUP | ui::WS_CAPTION;
      dialog.cx = 100;
      dialog.cy = 50;
      dialog.title = u"Black data";
      ui::DialogBoxIndirectParamW(
          dialog, nullptr,
          [this](ui::HWND window, ui::UINT message, ui::WPARAM, ui::LPARAM lparam) -> intptr_t {
            // The first message that gives the test thread the handle, which SetUp waits for and
            // Start writes into the command line.
            if (message == ui::WM_INITDIALOG) caller_ = window;
            // TearDown posts this message; ending the dialog lets the thread return and be joined.
            if (message == ui::WM_CLOSE) ui::EndDialog(window, 0);
            if (message != kAreaResultMessage) return 0;
            // As the black-data dialog reads it: from the sender, before answering.
            process::HANDLE editor =
                process::OpenProcess(process::PROCESS_VM_READ, false, ui::SendingProcessId());
            size_t read = 0;
            // The test thread reads the record and the count under the same lock.
            std::lock_guard lock(mutex_);
            // The message's lparam is an address in the editor's memory, not in this process, so
            // it is only used through the editor's handle. Only a read that succeeded counts as a
            // hand-back.
            if (editor && process::ReadProcessMemory(editor, reinterpret_cast<const void*>(lparam),
                                                     &received_, sizeof received_, &read))
              ++handbacks_;
            if (editor) process::CloseHandle(editor);
            return 1;
          },
          0);
    });
    // Without this wait a test could put a null handle into the editor's command line.
    ASSERT_TRUE(ui::WaitUntil([this] { return caller_.load() != nullptr; }));
  }
  // The editor goes first, while the window it may still send to and the directory are there.
  // Wait(0) only asks whether it has ended; one still running after a failed test is asked to
  // close and is terminated if it does not. The caller's thread is joined before the members it
  // uses are destroyed.
  void TearDown() override {
    if (editor_ && !editor_->Wait(0)) {
      std::string error;
      ui::CloseHostWindow(u"P1_BlackValidArea", &error);
      if (!editor_->Wait(kProcessWaitMs)) editor_->Terminate();
    }
    ui::PostMessageW(caller_, ui::WM_CLOSE, 0, 0);
    caller_thread_.join();
    directory_.reset();
    HostRootTest::TearDown();
  }

  // Only the record's address is passed, so the record must stay alive until the editor has read
  // it. The editor reads before it makes its dialog, so that has happened once the window is
  // listed.
  void Start(const settings::BlackAreaRecord& record) {
    const std::u16string line = text::FormatW(
        u"\"C:\\Tools\\%hs.exe\" P1 -printer \"P1\" -handleid \"%llu\" -blackarea \"%llu\" "
        u"-processid \"%u\" -langid \"1033\"",
        kProgram, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(caller_.load())),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&record)),
        sys::GetCurrentProcessId());
    ::setenv(process::kCommandLineVariable, text::ToUtf8(line).c_str(), 1);
    // The command line travels in the environment variable, not in the empty argument list. It is
    // unset right after the start so that no later child inherits it.
    editor_ = process::SpawnedProcess::Start(test::BinDir() / kProgram, {});
    ::unsetenv(process::kCommandLineVariable);
    ASSERT_TRUE(editor_);
    ASSERT_TRUE(ui::WaitForHostWindow(u"P1_BlackValidArea", false, kProcessWaitMs));
  }
  bool Act(std::u16string_view verb, std::vector<std::u16string> args) {
    std::string error;
    const bool done = ui::ActOnHostWindow(u"P1_BlackValidArea", verb, args, &error);
    EXPECT_TRUE(done) << error;
    return done;
  }
  // The first input: the window is listed by its title during its
  // initialisation and shown once that has ended; until then the pointer
  // finds nothing of it.
  bool ActOnceShown(std::u16string_view verb, std::vector<std::u16string> args) {
    std::string error;
    // Only an error saying that the window is covered is tried again; any other ends the wait at
    // once. The wait can therefore succeed with an error left, which is why both are checked
    // afterwards.
    const bool done = ui::WaitUntil(
        [&] {
          // Text left from an earlier try would make a later success look like a failure.
          error.clear();
          return ui::ActOnHostWindow(u"P1_BlackValidArea", verb, args, &error) ||
                 error.find("is covered") == std::string::npos;
        },
        kProcessWaitMs);
    EXPECT_TRUE(done && error.empty()) << error;
    return done && error.empty();
  }
  // A failed dump gives an empty text, so the searches in it fail as ordinary expectations.
  std::u16string Dump() {
    std::string error;
    return ui::DumpHostWindow(u"P1_BlackValidArea", &error).value_or(u"");
  }

  std::unique_ptr<ui::WindowDirectoryServer> directory_;
  std::thread caller_thread_;
  // Written by the caller's thread and read by the test's without the mutex, hence atomic.
  std::atomic<ui::HWND> caller_ = nullptr;
  std::mutex mutex_;
  settings::BlackAreaRecord received_{};
  int handbacks_ = 0;
  // Empty until Start has run, which TearDown checks before it waits.
  std::optional<process::SpawnedProcess> editor_;
};

TEST_F(AreaEditorProcess, ADrawnAreaIsHandedBackToTheCallersWindow) {
  settings::BlackAreaRecord record{};
  record.mode = 1;
  record.orientation = 2;
  record.rects[0] = {10, 10, 50, 30};
  record.rects[1] = {0, 0, 390, 280};
  record.count = 2;
  Start(record);
  ASSERT_TRUE(ActOnceShown(u"click", {u"1021"}));
  // Drawn from the lower right to the upper left: the sides still come out in order, left 20, top
  // 30, right 120 and bottom 90.
  ASSERT_TRUE(Act(u"drag", {u"1001", u"120", u"90", u"20", u"30"}));
  // The labels below follow from the dots at 25.4 / 300 mm each: 51 dots give 4.32 mm and 259 give
  // 21.93 mm.
  std::u16string dump = Dump();
  // 100 x 60 pixels from (20, 30): 51, 68, 259 and 136 dots.
  for (const char16_t* label :
       {u"X Offset: 4.32 mm", u"Y Offset: 5.76 mm", u"Width: 21.93 mm", u"Height: 11.51 mm"})
    EXPECT_NE(dump.find(label), std::u16string::npos) << text::ToUtf8(dump);
  EXPECT_NE(dump.find(u"1020\tBUTTON\tenabled\tvisible\tSelect\n  rect: "), std::u16string::npos);
  // Over the selected area's inside, the pointer shows the move.
  ASSERT_TRUE(Act(u"drag", {u"1001", u"70", u"60", u"70", u"60"}));
  // The drag pressed and released at (70, 60), inside 20 to 120 by 30 to 90, so the area has not
  // moved and is still handed back with left 20 and bottom 90.
  dump = Dump();
  EXPECT_NE(dump.find(u"  cursor: IDC_SIZEALL\n"), std::u16string::npos) << text::ToUtf8(dump);
  ASSERT_TRUE(Act(u"click", {u"1016"}));
  // The editor's send waits for the answer, so once the process has ended the hand-back has been
  // counted.
  EXPECT_EQ(editor_->Wait(kProcessWaitMs), 0);
  std::lock_guard lock(mutex_);
  ASSERT_EQ(handbacks_, 1);
  EXPECT_EQ(received_.count, 3);
  // The new area went in before the last rectangle, which moved from index 1 to 2 with its right
  // side of 390.
  EXPECT_EQ(received_.rects[1].left, 20);
  EXPECT_EQ(received_.rects[1].bottom, 90);
  EXPECT_EQ(received_.rects[2].right, 390);
  EXPECT_EQ(record.count, 2);  // the caller's own record changes only by its own hand
}

TEST_F(AreaEditorProcess, CancelHandsNothingBack) {
  settings::BlackAreaRecord record{};
  record.orientation = 2;
  Start(record);
  ASSERT_TRUE(ActOnceShown(u"click", {u"1017"}));
  EXPECT_EQ(editor_->Wait(kProcessWaitMs), 0);
  std::lock_guard lock(mutex_);
  // The exit code is 0 after a hand-back too, so only this count tells the two endings apart.
  EXPECT_EQ(handbacks_, 0);
}

TEST(AreaEditorProgram, AnswersHelpWithItsUsage) {
  ::setenv(process::kCommandLineVariable, "\"QVK7100 BlackValidArea.exe\" --help", 1);
  // The child gets just its program name here; --help reaches it through the variable set above.
  const test::ChildResult result = test::RunChild({kProgram});
  ::unsetenv(process::kCommandLineVariable);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace qvk::area
