// The desktop display in this process: nothing of it without a display, and
// on a display of the test's own (Xvfb) the window as the layer paints it,
// following its changes and taking the real pointer and keyboard.
#include "platform/ui/display/desktop_display.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/canvas.h"
#include "platform/ui/core/caret.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/display/key_map.h"
#include "platform/ui/display/sdl_library.h"
#include "platform/ui/display/testing/x_screen.h"

namespace qvk::ui {
namespace {

constexpr char16_t kTitle[] = u"Mirrored Window";
constexpr char kTitleUtf8[] = "Mirrored Window";
constexpr int kButtonId = 10;
constexpr int kEditId = 11;
constexpr RECT kPlace = {200, 150, 520, 330};

// Sets the display variables for one test and puts them back after.
class DisplayEnvironment {
 public:
  DisplayEnvironment(const char* display, const char* wayland, const char* choice) {
    for (size_t i = 0; i < kNames.size(); ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    Put(kNames[0], display);
    Put(kNames[1], wayland);
    Put(kNames[2], choice);
  }
  ~DisplayEnvironment() {
    for (size_t i = 0; i < kNames.size(); ++i)
      Put(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }

 private:
  static void Put(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  static constexpr std::array<const char*, 3> kNames = {"DISPLAY", "WAYLAND_DISPLAY",
                                                        "QVK_DISPLAY"};
  std::array<std::optional<std::string>, 3> saved_;
};

struct WindowEvents {
  std::atomic<int> clicks{0};
  std::atomic<int> closes{0};
};
WindowEvents* g_events = nullptr;

void RegisterTestClass() {
  static const bool registered =
      RegisterClassW(u"MirroredWindow", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_COMMAND && LOWORD(wp) == kButtonId && HIWORD(wp) == BN_CLICKED)
          ++g_events->clicks;
        if (m == WM_CLOSE) {
          ++g_events->closes;
          DestroyWindow(w);
          PostQuitMessage(0);
          return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
      });
  ASSERT_TRUE(registered);
}

// A captioned window with a button and an edit, on a thread of its own that
// runs its message loop until the window closes.
class WindowThread {
 public:
  WindowThread() {
    thread_ = std::thread([this] {
      HWND window =
          CreateWindowExW(0, u"MirroredWindow", kTitle, WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                          kPlace.left, kPlace.top, kPlace.width(), kPlace.height(), nullptr, 0);
      CreateWindowExW(0, kButtonClass, u"Press", WS_CHILD | WS_VISIBLE, 10, 10, 90, 24, window,
                      kButtonId);
      HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, kEditClass, u"", WS_CHILD | WS_VISIBLE, 10, 50,
                                  200, 22, window, kEditId);
      SetFocus(edit);
      window_ = window;
      MSG msg;
      while (GetMessageW(&msg)) DispatchMessageW(msg);
    });
    WaitUntil([this] { return window_.load() != nullptr; });
  }
  ~WindowThread() {
    if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }

 private:
  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

// Without a display, or with the desktop switched off, the desktop library
// is not even loaded. (First in this file, so that a run of the whole binary
// has loaded it nowhere before; once loaded it stays, so a repeated run
// checks the load only where no earlier case made it.)
TEST(DesktopDisplay, WithoutADisplayNothingOfTheDesktopIsLoaded) {
  const bool loaded_before = display::SdlLoaded();
  struct Case {
    const char* display;
    const char* wayland;
    const char* choice;
  };
  for (const Case& c : {Case{nullptr, nullptr, nullptr}, Case{":97", nullptr, "off"},
                        Case{nullptr, "wayland-7", "off"}, Case{"", "", nullptr}}) {
    SCOPED_TRACE(std::string(c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-"));
    DisplayEnvironment environment(c.display, c.wayland, c.choice);
    EXPECT_FALSE(DesktopWanted());
    DesktopDisplay desktop;
    EXPECT_FALSE(desktop.Active());
    HWND window = CreateWindowExW(0, u"STATIC", u"Offscreen", WS_CAPTION | WS_VISIBLE, 0, 0, 100,
                                  80, nullptr, 0);
    PostMessageW(window, WM_NULL, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg));  // the loop waits as ever
    DispatchMessageW(msg);
    DestroyWindow(window);
    if (!loaded_before) {
      EXPECT_FALSE(display::SdlLoaded());
    }
  }
}

TEST(DesktopDisplay, ADisplayIsWantedWhenOneIsNamedAndNotSwitchedOff) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* choice;
    bool wanted;
  };
  for (const Case& c :
       {Case{":5", nullptr, nullptr, true}, Case{nullptr, "wayland-0", nullptr, true},
        Case{":5", nullptr, "on", true}, Case{":5", "wayland-0", "off", false},
        Case{nullptr, nullptr, "on", false}}) {
    DisplayEnvironment environment(c.display, c.wayland, c.choice);
    EXPECT_EQ(DesktopWanted(), c.wanted)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
        << (c.choice ? c.choice : "-");
  }
}

TEST(DesktopDisplay, DesktopKeysBecomeTheLayersVirtualKeys) {
  const std::pair<SDL_Keycode, WPARAM> cases[] = {{SDLK_a, 'A'},
                                                  {SDLK_z, 'Z'},
                                                  {SDLK_0, '0'},
                                                  {SDLK_9, '9'},
                                                  {SDLK_RETURN, VK_RETURN},
                                                  {SDLK_ESCAPE, VK_ESCAPE},
                                                  {SDLK_TAB, VK_TAB},
                                                  {SDLK_BACKSPACE, VK_BACK},
                                                  {SDLK_F1, VK_F1},
                                                  {SDLK_F12, VK_F1 + 11},
                                                  {SDLK_LCTRL, VK_CONTROL},
                                                  {SDLK_RSHIFT, VK_SHIFT},
                                                  {SDLK_RALT, VK_MENU},
                                                  {SDLK_DOWN, VK_DOWN},
                                                  {SDLK_CAPSLOCK, 0}};
  for (const auto& [key, virtual_key] : cases)
    EXPECT_EQ(display::VirtualKeyOf(key), virtual_key) << key;
}

class DesktopOnXvfb : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it): no desktop to test on";
    server_.emplace();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    environment_.emplace(server_->display().c_str(), nullptr, nullptr);
    screen_.emplace(server_->display());
    ASSERT_TRUE(screen_->connected());
    RegisterTestClass();
    g_events = &events_;
  }
  void TearDown() override { g_events = nullptr; }

  std::optional<test::XvfbServer> server_;
  std::optional<DisplayEnvironment> environment_;
  std::optional<test::XScreen> screen_;
  WindowEvents events_;
};

TEST_F(DesktopOnXvfb, TheWindowIsMirroredAsPaintedAndFollowsItsChanges) {
  DesktopDisplay desktop;
  ASSERT_TRUE(desktop.Active());
  EXPECT_TRUE(display::SdlLoaded());
  WindowThread thread;
  HWND window = thread.window();
  const auto place = screen_->WaitForWindow(kTitleUtf8);
  ASSERT_TRUE(place);
  EXPECT_EQ(*place, kPlace);
  EXPECT_TRUE(screen_->WaitForPicture(kPlace, PaintWindowImage(window)));

  // A change of a control's text repaints it.
  SetDlgItemTextW(window, kButtonId, u"Changed");
  ASSERT_TRUE(SyncWithWindow(window));
  EXPECT_TRUE(screen_->WaitForPicture(kPlace, PaintWindowImage(window)));

  // Moved and resized with it; hidden and shown with it.
  const RECT moved = {400, 300, 760, 520};
  ASSERT_TRUE(MoveWindow(window, moved.left, moved.top, moved.width(), moved.height()));
  ASSERT_TRUE(SyncWithWindow(window));
  EXPECT_TRUE(screen_->WaitForWindow(kTitleUtf8, test::kScreenWait, &moved));
  EXPECT_TRUE(screen_->WaitForPicture(moved, PaintWindowImage(window)));
  PostMessageW(window, WM_NULL, 0, 0);  // (ShowWindow is the owner's; a post reaches it)
  ShowWindow(window, SW_HIDE);
  ASSERT_TRUE(SyncWithWindow(window));
  EXPECT_TRUE(screen_->WaitUntilGone(kTitleUtf8));
  ShowWindow(window, SW_SHOW);
  ASSERT_TRUE(SyncWithWindow(window));
  EXPECT_TRUE(screen_->WaitForWindow(kTitleUtf8, test::kScreenWait, &moved));

  // The real pointer clicks the button; typed keys reach the focused edit.
  const POINT button = WindowCentre(GetDlgItem(window, kButtonId));
  EXPECT_TRUE(screen_->ClickUntil(button.x, button.y, [&] { return events_.clicks.load() > 0; }));
  ASSERT_TRUE(screen_->Focus(kTitleUtf8));
  screen_->Key(XK_a);
  screen_->Key(XK_7);
  EXPECT_TRUE(WaitUntil([&] { return GetDlgItemTextW(window, kEditId) == u"a7"; }));
  EXPECT_TRUE(screen_->WaitForPicture(moved, PaintWindowImage(window)));
}

// The edit's selection, asked from another thread.
std::pair<uint32_t, uint32_t> SelectionOf(HWND edit) {
  uint32_t start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

COLORREF PixelOf(const gdi::Image& image, int32_t x, int32_t y) {
  const uint8_t* p = &image.pixels[image.RowBytes() * size_t(y) + 3 * size_t(x)];
  return RGB(p[2], p[1], p[0]);
}

// The picture with the caret on, as the desktop blinks it.
gdi::Image WithCaret(gdi::Image picture, const RECT& caret) {
  InvertPixels(picture, caret);
  return picture;
}

// A real click into the focused window's edit puts a caret there that
// blinks on the screen (the screen shows the layer's picture with the
// caret's pixels inverted, then without, then with them again); Shift+Home
// selects, and the screen shows the selection in the highlight colours.
TEST_F(DesktopOnXvfb, AClickedEditShowsABlinkingCaretAndItsSelectionOnTheScreen) {
  DesktopDisplay desktop;
  ASSERT_TRUE(desktop.Active());
  WindowThread thread;
  HWND window = thread.window();
  HWND edit = GetDlgItem(window, kEditId);
  ASSERT_TRUE(screen_->WaitForWindow(kTitleUtf8));
  ASSERT_TRUE(SetDlgItemTextW(window, kEditId, u"HELLO WORLD"));
  ASSERT_TRUE(screen_->Focus(kTitleUtf8));

  // The edit's text starts inside its sunken edge.
  const int32_t text_left = 1 + kTextMargin;
  const int32_t hello = TextWidth(u"HELLO", StyleFor(FontOf(edit), 0));
  POINT click = {text_left + hello, GetClientRect(edit).height() / 2};
  ClientToScreen(edit, &click);
  ASSERT_TRUE(screen_->ClickUntil(click.x, click.y, [&] {
    return SelectionOf(edit) == std::pair{5u, 5u};
  }));
  ASSERT_TRUE(SyncWithWindow(window));
  const POINT client = ClientOrigin(edit);
  const int32_t edit_x = client.x - kPlace.left, edit_y = client.y - kPlace.top;
  const RECT caret = CaretInPicture(window);
  EXPECT_EQ(caret.left, edit_x + text_left + hello);
  ASSERT_GT(caret.height(), 0);
  const gdi::Image picture = PaintWindowImage(window);
  const gdi::Image with_caret = WithCaret(picture, caret);
  // Dark on the edit's white.
  const int32_t middle = (caret.top + caret.bottom) / 2;
  EXPECT_EQ(PixelOf(picture, caret.left, middle), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PixelOf(with_caret, caret.left, middle), RGB(0, 0, 0));
  for (int blink = 0; blink < 2; ++blink) {
    SCOPED_TRACE(blink);
    EXPECT_TRUE(screen_->WaitForPicture(kPlace, with_caret));
    EXPECT_TRUE(screen_->WaitForPicture(kPlace, picture));
  }

  // Shift+Home selects "HELLO": the caret at its start, the letters on the highlight.
  screen_->Key(XK_Home, XK_Shift_L);
  ASSERT_TRUE(WaitUntil([&] { return SelectionOf(edit) == std::pair{0u, 5u}; }));
  ASSERT_TRUE(SyncWithWindow(window));
  const RECT caret_at_start = CaretInPicture(window);
  EXPECT_EQ(caret_at_start.left, edit_x + text_left);
  const gdi::Image selected = PaintWindowImage(window);
  int highlight_inside = 0, highlight_outside = 0;  // within the edit
  const RECT edit_area = GetClientRect(edit);
  for (int32_t y = edit_y; y < edit_y + edit_area.height(); ++y) {
    for (int32_t x = edit_x; x < edit_x + edit_area.width(); ++x) {
      if (PixelOf(selected, x, y) != GetSysColor(COLOR_HIGHLIGHT)) continue;
      const bool inside = x >= edit_x + text_left && x < edit_x + text_left + hello &&
                          y >= caret_at_start.top && y < caret_at_start.bottom;
      ++(inside ? highlight_inside : highlight_outside);
    }
  }
  EXPECT_GT(highlight_inside, hello * caret_at_start.height() / 2);
  EXPECT_EQ(highlight_outside, 0);
  EXPECT_TRUE(screen_->WaitForPicture(kPlace, WithCaret(selected, caret_at_start)));
  EXPECT_TRUE(screen_->WaitForPicture(kPlace, selected));
}

TEST_F(DesktopOnXvfb, AClickOnTheCloseBoxClosesTheWindowAndItsMirror) {
  DesktopDisplay desktop;
  ASSERT_TRUE(desktop.Active());
  WindowThread thread;
  ASSERT_TRUE(screen_->WaitForWindow(kTitleUtf8));
  const RECT box = CloseBoxOf(kPlace.width());
  EXPECT_TRUE(screen_->ClickUntil(kPlace.left + (box.left + box.right) / 2,
                                  kPlace.top + (box.top + box.bottom) / 2,
                                  [&] { return events_.closes.load() > 0; }));
  EXPECT_EQ(events_.closes.load(), 1);
  EXPECT_TRUE(screen_->WaitUntilGone(kTitleUtf8));
  EXPECT_FALSE(IsWindow(thread.window()));
}

}  // namespace
}  // namespace qvk::ui
