// The foreground rule between programs, on a desktop of the test's own (an
// Xvfb, real keys and clicks through XTest): while a person types into
// another program's window, a window that this process opens by itself
// (as the status monitor opens a printer's window) shows above it, and every
// key still lands where the person types; a click on the new window gives
// it the keyboard.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "platform/testing/child_process.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/window.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "platform/ui/display/testing/desktop_fixture.h"

namespace qvk::ui {
namespace {

constexpr char16_t kTypingTitle[] = u"Typing Window";
constexpr char kTypingTitleUtf8[] = "Typing Window";
constexpr char16_t kPopupTitle[] = u"Printer Status";
constexpr char kPopupTitleUtf8[] = "Printer Status";
constexpr int kEditId = 11;  // the typing window's edit (typing_window_probe.cpp)
constexpr int kPopupEditId = 12;
// Over the middle of the typing window (typing_window_probe.cpp places it
// at 300, 200, 420 x 160).
constexpr RECT kPopupPlace = {420, 240, 800, 400};

LRESULT PopupProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A window this process opens by itself, on a thread of its own: an edit
// with the focus, brought to the front as the status window brings itself.
class PopupThread {
 public:
  PopupThread() {
    static const bool registered = RegisterClassW(u"ForegroundPopup", &PopupProc);
    EXPECT_TRUE(registered);
    thread_ = std::thread([this] {
      HWND window = CreateWindowExW(0, u"ForegroundPopup", kPopupTitle,
                                    WS_CAPTION | WS_SYSMENU | WS_VISIBLE, kPopupPlace.left,
                                    kPopupPlace.top, kPopupPlace.width(), kPopupPlace.height(),
                                    nullptr, 0);
      HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, kEditClass, u"", WS_CHILD | WS_VISIBLE, 20, 40,
                                  200, 24, window, kPopupEditId);
      SetFocus(edit);
      SetForegroundWindow(window);
      window_ = window;
      MSG msg;
      while (GetMessageW(&msg)) DispatchMessageW(msg);
    });
    WaitUntil([this] { return window_.load() != nullptr; });
  }
  ~PopupThread() {
    if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  HWND edit() const { return GetDlgItem(window_, kPopupEditId); }

 private:
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

class ForegroundOnDesktop : public test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The other program, started as a person starts one: not by this process's
    // window, which is not there yet.
    typing_.emplace(std::vector<std::string>{"qvk_typing_window_probe", kTypingTitleUtf8});
    ASSERT_TRUE(typing_->started());
    ASSERT_TRUE(WaitForHostWindow(kTypingTitle, false, test::kProgramWindowWaitMs));
    ASSERT_TRUE(screen_->WaitForWindow(kTypingTitleUtf8));
    desktop_.emplace();
    ASSERT_TRUE(desktop_->Active());
  }
  void TearDown() override {
    popup_.reset();
    desktop_.reset();
    if (typing_) {
      std::string error;
      CloseHostWindow(kTypingTitle, &error);
      typing_->Wait();
    }
    DesktopTest::TearDown();
  }

  // Whether the typing window's edit reads `text` once it took every key
  // handed to its thread so far.
  bool TypedText(const std::u16string& text) {
    std::string error;
    if (!SyncHostWindow(kTypingTitle, test::kProcessWaitMs, &error)) return false;
    const auto dump = DumpHostWindow(kTypingTitle, &error);
    // The edit's line of the dump: id, class, state, then its text.
    const std::u16string line =
        text::FormatW(u"\n%d\tEDIT\tenabled\tvisible\t", kEditId) + text + u"\n";
    return dump && dump->find(line) != std::u16string::npos;
  }
  // The keyboard's focus to the typing window, proven by a letter typed there.
  bool FocusTypingWindow() {
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (!screen_->Focus(kTypingTitleUtf8)) return false;
      screen_->Key(XK_x);
      if (WaitUntil([&] { return TypedText(u"x"); }, 5000)) return true;
    }
    return false;
  }

  std::optional<test::ChildProcess> typing_;
  std::optional<DesktopDisplay> desktop_;
  std::optional<PopupThread> popup_;
};

TEST_F(ForegroundOnDesktop, AWindowOpenedByItselfShowsAboveAndTheKeysStayUntilItIsClicked) {
  ASSERT_TRUE(FocusTypingWindow());
  const unsigned long typing_x = screen_->WindowTitled(kTypingTitleUtf8);
  std::u16string typed = u"x";
  const auto type_digits = [&](char first, char last) {
    for (char digit = first; digit <= last; ++digit) {
      screen_->Key(XK_0 + (digit - '0'));
      typed += static_cast<char16_t>(digit);
    }
  };
  type_digits('0', '4');
  // The window opens while the person types, and is on the screen before
  // the last keys.
  popup_.emplace();
  ASSERT_TRUE(OnScreen(popup_->window()));
  type_digits('5', '9');
  // The keys reach that program's window in their time: all of them, there.
  EXPECT_TRUE(WaitUntil([&] { return TypedText(typed); })) << "every key in the typing window";
  EXPECT_EQ(GetWindowTextW(popup_->edit()), u"");
  const unsigned long popup_x = screen_->WindowTitled(kPopupTitleUtf8);
  ASSERT_NE(popup_x, 0u);
  EXPECT_TRUE(screen_->StackedAbove(popup_x, typing_x));
  EXPECT_EQ(screen_->FocusedWindow(), typing_x);

  // A click on it gives it the keyboard.
  const POINT centre = WindowCentre(popup_->edit());
  ASSERT_TRUE(screen_->ClickUntil(centre.x, centre.y,
                                  [&] { return screen_->FocusedWindow() == popup_x; }));
  screen_->Key(XK_7);
  EXPECT_TRUE(WaitUntil([&] { return GetWindowTextW(popup_->edit()) == u"7"; }));
  EXPECT_TRUE(TypedText(typed)) << "nothing more in the typing window";
}

}  // namespace
}  // namespace qvk::ui
