// The open dialog before a person at the desktop (an Xvfb of the test's own,
// real keys through XTest): a window on the screen, over its owner and
// centred on it, that waits; folders opened and a file taken by keyboard
// alone; Escape answers nothing.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/text/text.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/display/desktop_display.h"
#include "platform/ui/display/testing/desktop_fixture.h"

namespace qvk::ui {
namespace {

constexpr char16_t kOwnerTitle[] = u"Card Tool";
constexpr char16_t kDialogTitle[] = u"Open";
constexpr char16_t kFilter[] = u"Bitmap (*.bmp)\0*.bmp\0";
constexpr uint32_t kWindowWaitMs = 30'000;
constexpr uint32_t kEachDoubleClickWaitMs = 5'000;

struct Answer {
  bool chosen = false;
  uint32_t error = 0;
  std::u16string path;
};

// The owner, a window of its own place, and the open dialog over it, on a
// thread of their own as a program's.
Answer OpenOverOwner() {
  DialogTemplate owner_template;
  owner_template.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  owner_template.title = kOwnerTitle;
  owner_template.x = 40;
  owner_template.y = 30;
  owner_template.cx = 400;
  owner_template.cy = 260;
  HWND owner = CreateDialogIndirectParamW(owner_template, nullptr, nullptr, 0);
  char16_t file[260] = {};
  OPENFILENAMEW dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  dialog.lpstrFile = file;
  dialog.nMaxFile = 260;
  dialog.lpstrInitialDir = u"C:\\Cards";
  dialog.lpstrDefExt = u"bmp";
  Answer answer;
  answer.chosen = GetOpenFileNameW(&dialog);
  answer.error = CommDlgExtendedError();
  answer.path = file;
  DestroyWindow(owner);
  return answer;
}

class FileDialogOnDesktop : public test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    desktop_.emplace();
    ASSERT_TRUE(desktop_->Active());
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Cards\\old"));
    const uint8_t bytes[] = {'B', 'M'};
    ASSERT_TRUE(files::WriteFileBytes(u"C:\\Cards\\old\\pick.bmp", bytes));
    answer_ = std::async(std::launch::async, OpenOverOwner);
    dialog_ = WaitForWindow(kDialogTitle, kWindowWaitMs);
    ASSERT_TRUE(dialog_);
    ASSERT_TRUE(OnScreen(dialog_));
    edit_ = GetDlgItem(dialog_, kFileNameEdit);
    list_ = GetDlgItem(dialog_, kFileFolderList);
  }
  void TearDown() override {
    if (answer_.valid() && !Answered()) PostMessageW(dialog_, WM_CLOSE, 0, 0);
    if (answer_.valid()) answer_.wait();
    desktop_.reset();
    DesktopTest::TearDown();
  }

  bool Answered() { return answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // The keyboard's focus to the dialog on the screen, proven by a letter
  // typed over the name, which Backspace then takes back.
  bool FocusProven() {
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (!screen_->Focus(text::ToUtf8(kDialogTitle))) return false;
      screen_->Key(XK_x);
      if (WaitUntil([&] { return !GetWindowTextW(edit_).empty(); }, 5000)) break;
      if (attempt + 1 == kAttempts) return false;
    }
    for (size_t typed = GetWindowTextW(edit_).size(); typed > 0; --typed)
      screen_->Key(XK_BackSpace);
    return WaitUntil([&] { return GetWindowTextW(edit_).empty(); });
  }
  void Keys(std::initializer_list<unsigned long> keys) {
    for (const unsigned long key : keys) screen_->Key(key);
  }
  bool ShowsFolder(std::u16string_view folder) {
    return GetWindowTextW(GetDlgItem(dialog_, kFileFolderText)) == folder;
  }
  // Once the dialog shows `folder` and has listed it whole.
  bool Shows(std::u16string_view folder) {
    return WaitUntil([&] { return ShowsFolder(folder); }, kWindowWaitMs) && SyncWithWindow(dialog_);
  }
  // The screen point of the list's entry shown as `text`.
  POINT EntryPoint(std::u16string_view text) {
    const RECT entry = ListBox_ItemRect(list_, ListBox_FindStringExact(list_, -1, text));
    POINT at = {entry.left + entry.width() / 4, entry.top + entry.height() / 2};
    ClientToScreen(list_, &at);
    return at;
  }
  // A person's double click on the entry, again while `done` does not hold
  // (at most three times): a loaded desktop may take two clicks for single ones.
  bool DoubleClickUntil(std::u16string_view text, const std::function<bool()>& done) {
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const POINT at = EntryPoint(text);
      screen_->Click(at.x, at.y);
      screen_->Click(at.x, at.y);
      if (WaitUntil(done, kEachDoubleClickWaitMs)) return true;
    }
    return false;
  }
  std::u16string SelectedEntry() {
    const ListBoxView view = ListBox_View(list_);
    return view.selected >= 0 ? view.items[size_t(view.selected)] : u"";
  }

  std::optional<DesktopDisplay> desktop_;
  std::future<Answer> answer_;
  HWND dialog_ = nullptr;
  HWND edit_ = nullptr;
  HWND list_ = nullptr;
};

TEST_F(FileDialogOnDesktop, TheDialogWaitsOverItsOwnerAndTakesAFileReachedByKeys) {
  // Centred on its owner and kept above it.
  HWND owner = WaitForWindow(kOwnerTitle, kWindowWaitMs);
  ASSERT_TRUE(owner);
  const RECT box = GetWindowRect(dialog_), around = GetWindowRect(owner);
  EXPECT_LE(std::abs((box.left + box.right) / 2 - (around.left + around.right) / 2), 1);
  EXPECT_LE(std::abs((box.top + box.bottom) / 2 - (around.top + around.bottom) / 2), 1);
  const unsigned long dialog_x = screen_->WindowTitled(text::ToUtf8(kDialogTitle));
  ASSERT_NE(dialog_x, 0u);
  EXPECT_EQ(screen_->TransientFor(dialog_x), screen_->WindowTitled(text::ToUtf8(kOwnerTitle)));
  EXPECT_FALSE(Answered());  // it waits

  ASSERT_TRUE(FocusProven());
  // A folder's name and Enter open it; a file's name and Enter take it.
  Keys({XK_o, XK_l, XK_d, XK_Return});
  ASSERT_TRUE(Shows(u"C:\\Cards\\old"));
  ASSERT_TRUE(OnScreen(dialog_));
  EXPECT_FALSE(Answered());
  Keys({XK_p, XK_i, XK_c, XK_k, XK_Return});
  ASSERT_EQ(answer_.wait_for(test::kScreenWait), std::future_status::ready);
  const Answer answer = answer_.get();
  EXPECT_TRUE(answer.chosen);
  EXPECT_EQ(answer.path, u"C:\\Cards\\old\\pick.bmp");
  EXPECT_TRUE(screen_->WaitUntilGone(text::ToUtf8(kDialogTitle)));
}

TEST_F(FileDialogOnDesktop, TheFolderListTakesArrowsEnterAndBackspaceAndEscapeAnswersNothing) {
  ASSERT_TRUE(FocusProven());
  // A click on ".." selects it and gives the list the keys.
  const POINT at = EntryPoint(u"..");
  ASSERT_TRUE(screen_->ClickUntil(at.x, at.y, [&] { return SelectedEntry() == u".."; }));
  Keys({XK_Down});
  ASSERT_TRUE(WaitUntil([&] { return SelectedEntry() == u"[old]"; }, kWindowWaitMs));
  Keys({XK_Return});
  ASSERT_TRUE(Shows(u"C:\\Cards\\old"));
  Keys({XK_BackSpace});
  ASSERT_TRUE(Shows(u"C:\\Cards"));
  EXPECT_EQ(SelectedEntry(), u"[old]");
  ASSERT_TRUE(OnScreen(dialog_));
  Keys({XK_Escape});
  ASSERT_EQ(answer_.wait_for(test::kScreenWait), std::future_status::ready);
  const Answer answer = answer_.get();
  EXPECT_FALSE(answer.chosen);
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.path, u"");
  EXPECT_TRUE(screen_->WaitUntilGone(text::ToUtf8(kDialogTitle)));
}

TEST_F(FileDialogOnDesktop, ADoubleClickOpensAFolderAndTakesAFile) {
  ASSERT_TRUE(DoubleClickUntil(u"[old]", [&] { return ShowsFolder(u"C:\\Cards\\old"); }));
  ASSERT_TRUE(SyncWithWindow(dialog_));
  ASSERT_TRUE(OnScreen(dialog_));
  ASSERT_TRUE(DoubleClickUntil(u"pick.bmp", [&] { return Answered(); }));
  const Answer answer = answer_.get();
  EXPECT_TRUE(answer.chosen);
  EXPECT_EQ(answer.path, u"C:\\Cards\\old\\pick.bmp");
  EXPECT_TRUE(screen_->WaitUntilGone(text::ToUtf8(kDialogTitle)));
}

}  // namespace
}  // namespace qvk::ui
