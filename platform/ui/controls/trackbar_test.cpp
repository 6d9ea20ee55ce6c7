// The trackbar: its range, position and page size, a person's slide and
// click as the parent hears them, and what the dump and a snapshot show.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/dialog_fixture.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

constexpr uint16_t kTrack = 40;
constexpr uint16_t kVertical = 41;

void TrackbarPump() {
  MSG msg;
  while (PeekMessageW(&msg)) DispatchMessageW(msg);
}

struct Scroll {
  UINT message;
  uint16_t code;
  int16_t position;
  HWND from;
  int positionThen;  // TBM_GETPOS while the parent handles it
};

class TrackbarTest : public testing::Test {
 protected:
  void SetUp() override {
    DialogTemplate dialog = TestDialogTemplate(u"Trackbars", 200, 80);
    dialog.items = {
        {WS_VISIBLE | WS_TABSTOP | TBS_BOTH, 0, 4, 4, 150, 15, kTrack,
         std::u16string(kTrackbarClass), u""},
        {WS_VISIBLE | TBS_VERT | TBS_NOTICKS, 0, 170, 4, 15, 60, kVertical,
         std::u16string(kTrackbarClass), u""},
    };
    dialog_ = CreateDialogIndirectParamW(
        dialog, nullptr,
        [this](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
          if (message == WM_HSCROLL || message == WM_VSCROLL) {
            HWND from = reinterpret_cast<HWND>(lparam);
            heard_.push_back({message, LOWORD(wparam), static_cast<int16_t>(HIWORD(wparam)), from,
                              static_cast<int>(SendMessageW(from, TBM_GETPOS, 0, 0))});
          }
          return 0;
        },
        0);
    ASSERT_NE(dialog_, nullptr);
    TrackbarPump();
  }
  void TearDown() override { DestroyWindow(dialog_); }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }

  HWND dialog_ = nullptr;
  std::vector<Scroll> heard_;
};

TEST_F(TrackbarTest, StartsAtZeroToHundredAndClampsWhatIsSet) {
  HWND track = item(kTrack);
  EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 0);

  const struct {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    int minimum, maximum, position;
  } steps[] = {
      {TBM_SETPOS, 1, 250, 0, 100, 100},
      {TBM_SETRANGE, 1, static_cast<LPARAM>(MAKEWPARAM(static_cast<uint16_t>(-100), 100)), -100,
       100, 100},
      {TBM_SETPOS, 1, -35, -100, 100, -35},
      {TBM_SETRANGEMIN, 1, 0, 0, 100, 0},
      {TBM_SETRANGEMAX, 1, 25, 0, 25, 0},
      {TBM_SETPOS, 0, 30, 0, 25, 25},
      {TBM_SETRANGEMAX, 1, 10, 0, 10, 10},
  };
  for (const auto& step : steps) {
    SendMessageW(track, step.message, step.wparam, step.lparam);
    const TrackbarView view = Trackbar_View(track);
    EXPECT_EQ(view.minimum, step.minimum) << step.message;
    EXPECT_EQ(view.maximum, step.maximum) << step.message;
    EXPECT_EQ(view.position, step.position) << step.message;
  }
  EXPECT_TRUE(heard_.empty());  // nothing set by the program reaches the parent

  EXPECT_EQ(SendMessageW(track, TBM_SETPAGESIZE, 0, 10), 20);
  EXPECT_EQ(SendMessageW(track, TBM_GETPAGESIZE, 0, 0), 10);
  EXPECT_EQ(SendMessageW(track, TBM_SETLINESIZE, 0, 2), 1);
  EXPECT_EQ(SendMessageW(track, TBM_GETLINESIZE, 0, 0), 2);
  SendMessageW(track, TBM_SETTICFREQ, 5, 0);
  EXPECT_EQ(Trackbar_View(track).tickFrequency, 5);
}

TEST_F(TrackbarTest, ASlideTellsTheParentWithTheTrackbarAndTheNewPosition) {
  HWND track = item(kTrack);
  SendMessageW(track, TBM_SETRANGEMIN, 0, -100);
  ASSERT_TRUE(Trackbar_Slide(track, -35));
  TrackbarPump();
  ASSERT_EQ(heard_.size(), 3u);
  const uint16_t codes[] = {TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(heard_[i].message, WM_HSCROLL);
    EXPECT_EQ(heard_[i].code, codes[i]);
    EXPECT_EQ(heard_[i].from, track);
    EXPECT_EQ(heard_[i].positionThen, -35);
  }
  EXPECT_EQ(heard_[0].position, -35);

  heard_.clear();
  ASSERT_TRUE(Trackbar_Slide(track, 500));  // past the end: the end
  TrackbarPump();
  EXPECT_EQ(Trackbar_View(track).position, 100);
  EXPECT_EQ(heard_.front().position, 100);

  heard_.clear();
  ASSERT_TRUE(Trackbar_Slide(item(kVertical), 7));
  TrackbarPump();
  ASSERT_FALSE(heard_.empty());
  EXPECT_EQ(heard_.front().message, WM_VSCROLL);
  EXPECT_FALSE(Trackbar_Slide(dialog_, 1));  // not a trackbar
}

TEST_F(TrackbarTest, AClickBesideTheThumbMovesItOnePageTowardsTheClick) {
  HWND track = item(kTrack);
  SendMessageW(track, TBM_SETPAGESIZE, 0, 10);
  SendMessageW(track, TBM_SETPOS, 1, 50);
  const RECT client = GetClientRect(track);
  POINT right = {client.right - 2, client.height() / 2};
  ClientToScreen(track, &right);
  ASSERT_TRUE(ClickAt(right));
  TrackbarPump();
  EXPECT_EQ(Trackbar_View(track).position, 60);
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0].code, TB_PAGEDOWN);
  EXPECT_EQ(heard_[1].code, TB_ENDTRACK);

  heard_.clear();
  POINT left = {2, client.height() / 2};
  ClientToScreen(track, &left);
  ASSERT_TRUE(ClickAt(left));
  TrackbarPump();
  EXPECT_EQ(Trackbar_View(track).position, 50);
  EXPECT_EQ(heard_.front().code, TB_PAGEUP);
}

TEST_F(TrackbarTest, TheDumpShowsPositionAndRangeAndTheSnapshotDrawsTheThumb) {
  HWND track = item(kTrack);
  SendMessageW(track, TBM_SETRANGE, 1, static_cast<LPARAM>(MAKEWPARAM(0, 25)));
  SendMessageW(track, TBM_SETPOS, 1, 25);
  EXPECT_NE(DumpWindow(dialog_).find(u"  trackbar: position 25, range 0..25\n"),
            std::u16string::npos);
  // A person's slide by the window directory's verb, answered once handled
  // on this (the window's) thread.
  const auto act = [&](std::vector<std::u16string> args) {
    std::atomic<bool> done{false};
    bool acted = false;
    std::thread person([&] {
      std::u16string error;
      acted = ActOnControl(dialog_, u"slide", args, &error);
      done = true;
    });
    while (!done) TrackbarPump();
    person.join();
    return acted;
  };
  EXPECT_TRUE(act({u"40", u"3"}));
  EXPECT_EQ(Trackbar_View(track).position, 3);
  EXPECT_FALSE(act({u"40", u"x"}));
  EXPECT_FALSE(act({u"41"}));
  EXPECT_FALSE(act({u"99", u"1"}));

  // The thumb at 3 of 25 lies in the channel's left part, in the highlight colour.
  const gdi::Image painted = PaintWindowImage(track);
  ASSERT_GT(painted.width, 0u);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  bool thumb_left = false, thumb_right = false;
  const size_t row = painted.height / 2;
  for (uint32_t x = 0; x < painted.width; ++x) {
    const uint8_t* bgr = &painted.pixels[row * painted.RowBytes() + x * 3];
    const COLORREF color = static_cast<COLORREF>(bgr[2] | (bgr[1] << 8) | (bgr[0] << 16));
    if (color == highlight) (x < painted.width / 2 ? thumb_left : thumb_right) = true;
  }
  EXPECT_TRUE(thumb_left);
  EXPECT_FALSE(thumb_right);
}

}  // namespace
}  // namespace qvk::ui
