// The trackbar: its range, position and page size, a person's slide and
// click as the parent hears them, and what the dump and a snapshot show.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/system_testing.h"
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

COLORREF PixelAt(const gdi::Image& image, uint32_t x, uint32_t y) {
  const uint8_t* bgr = &image.pixels[y * image.RowBytes() + x * image.channels];
  return static_cast<COLORREF>(bgr[2] | (bgr[1] << 8) | (bgr[0] << 16));
}

// Where a person sees the thumb of a horizontal trackbar at `position`: the
// middle of its highlight-coloured columns, in client coordinates.
int32_t ThumbCentre(HWND track, int position) {
  const int before = static_cast<int>(SendMessageW(track, TBM_GETPOS, 0, 0));
  SendMessageW(track, TBM_SETPOS, 1, position);
  const gdi::Image painted = PaintWindowImage(track);
  SendMessageW(track, TBM_SETPOS, 1, before);
  int32_t first = -1, last = -1;
  for (uint32_t x = 0; x < painted.width; ++x) {
    if (PixelAt(painted, x, painted.height / 2) != GetSysColor(COLOR_HIGHLIGHT)) continue;
    if (first < 0) first = static_cast<int32_t>(x);
    last = static_cast<int32_t>(x);
  }
  return (first + last) / 2;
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
    Pump();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    ReleaseCapture();
  }
  // The keys go through the dialog manager, as a program's loop sends them.
  void Pump() { PumpDialogMessages(dialog_); }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }
  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> codes;
    for (const Scroll& scroll : heard_) codes.push_back(scroll.code);
    return codes;
  }
  // The screen point `along` the trackbar's channel, across it in its middle;
  // `off` pixels further below it.
  POINT Along(HWND track, int32_t along, int32_t off = 0) const {
    POINT point = {along, GetClientRect(track).height() / 2 + off};
    ClientToScreen(track, &point);
    return point;
  }
  bool PointerTo(POINT point) {
    const bool moved = SetCursorPos(point.x, point.y);
    Pump();
    return moved;
  }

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
    int pageSize;  // none set: a fifth of the range
  } steps[] = {
      {TBM_SETPOS, 1, 250, 0, 100, 100, 20},
      {TBM_SETRANGE, 1, static_cast<LPARAM>(MAKEWPARAM(static_cast<uint16_t>(-100), 100)), -100,
       100, 100, 40},
      {TBM_SETPOS, 1, -35, -100, 100, -35, 40},
      {TBM_SETRANGEMIN, 1, 0, 0, 100, 0, 20},
      {TBM_SETRANGEMAX, 1, 25, 0, 25, 0, 5},
      {TBM_SETPOS, 0, 30, 0, 25, 25, 5},
      {TBM_SETRANGEMAX, 1, 4, 0, 4, 4, 1},
      {TBM_SETRANGEMAX, 1, 10, 0, 10, 4, 2},
  };
  for (const auto& step : steps) {
    SendMessageW(track, step.message, step.wparam, step.lparam);
    const TrackbarView view = Trackbar_View(track);
    EXPECT_EQ(view.minimum, step.minimum) << step.message;
    EXPECT_EQ(view.maximum, step.maximum) << step.message;
    EXPECT_EQ(view.position, step.position) << step.message;
    EXPECT_EQ(view.pageSize, step.pageSize) << step.message;
  }
  EXPECT_TRUE(heard_.empty());  // nothing set by the program reaches the parent

  EXPECT_EQ(SendMessageW(track, TBM_GETLINESIZE, 0, 0), 1);
  EXPECT_EQ(SendMessageW(track, TBM_SETPAGESIZE, 0, 7), 2);
  EXPECT_EQ(SendMessageW(track, TBM_GETPAGESIZE, 0, 0), 7);
  SendMessageW(track, TBM_SETRANGEMAX, 1, 100);  // a page set stays with a new range
  EXPECT_EQ(SendMessageW(track, TBM_GETPAGESIZE, 0, 0), 7);
  EXPECT_EQ(SendMessageW(track, TBM_SETLINESIZE, 0, 2), 1);
  EXPECT_EQ(SendMessageW(track, TBM_GETLINESIZE, 0, 0), 2);
  SendMessageW(track, TBM_SETTICFREQ, 5, 0);
  EXPECT_EQ(Trackbar_View(track).tickFrequency, 5);
}

TEST_F(TrackbarTest, ASlideTellsTheParentWithTheTrackbarAndTheNewPosition) {
  HWND track = item(kTrack);
  SendMessageW(track, TBM_SETRANGEMIN, 0, -100);
  ASSERT_TRUE(Trackbar_Slide(track, -35));
  Pump();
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
  Pump();
  EXPECT_EQ(Trackbar_View(track).position, 100);
  EXPECT_EQ(heard_.front().position, 100);

  heard_.clear();
  ASSERT_TRUE(Trackbar_Slide(item(kVertical), 7));
  Pump();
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
  Pump();
  EXPECT_EQ(Trackbar_View(track).position, 60);
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0].code, TB_PAGEDOWN);
  EXPECT_EQ(heard_[1].code, TB_ENDTRACK);

  heard_.clear();
  POINT left = {2, client.height() / 2};
  ClientToScreen(track, &left);
  ASSERT_TRUE(ClickAt(left));
  Pump();
  EXPECT_EQ(Trackbar_View(track).position, 50);
  EXPECT_EQ(heard_.front().code, TB_PAGEUP);
}

TEST_F(TrackbarTest, KeysMoveByLinePageAndToTheEndsAndTellTheParentEachMove) {
  HWND track = item(kTrack);
  SendMessageW(track, TBM_SETRANGE, 1, static_cast<LPARAM>(MAKEWPARAM(0, 25)));
  SetFocus(track);
  constexpr uint16_t kNone = 0xFFFF;  // the thumb did not move: only the key's end
  const struct {
    WPARAM key;
    int position;
    uint16_t code;
    UINT setFirst = 0;  // a size set before the key (TBM_SETLINESIZE, TBM_SETPAGESIZE)
    LPARAM size = 0;
  } presses[] = {
      {VK_RIGHT, 1, TB_LINEDOWN},  // the line size starts as 1
      {VK_DOWN, 2, TB_LINEDOWN},
      {VK_LEFT, 1, TB_LINEUP},
      {VK_UP, 0, TB_LINEUP},
      {VK_UP, 0, kNone},          // at the minimum already
      {VK_NEXT, 5, TB_PAGEDOWN},  // a fifth of the range
      {VK_END, 25, TB_BOTTOM},
      {VK_RIGHT, 25, kNone},
      {VK_NEXT, 25, kNone},
      {VK_PRIOR, 20, TB_PAGEUP},
      {VK_HOME, 0, TB_TOP},
      {VK_HOME, 0, kNone},
      {VK_PRIOR, 0, kNone},
      {VK_RIGHT, 3, TB_LINEDOWN, TBM_SETLINESIZE, 3},
      {VK_NEXT, 10, TB_PAGEDOWN, TBM_SETPAGESIZE, 7},
      {VK_NEXT, 17, TB_PAGEDOWN},
      {VK_NEXT, 24, TB_PAGEDOWN},
      {VK_NEXT, 25, TB_PAGEDOWN},  // the last page is cut at the end
      {VK_LEFT, 22, TB_LINEUP},
      // A size as large as an int reaches the end, not past it.
      {VK_RIGHT, 25, TB_LINEDOWN, TBM_SETLINESIZE, std::numeric_limits<int>::max()},
      {VK_LEFT, 0, TB_LINEUP},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(testing::Message() << "key " << press.key << " to " << press.position);
    if (press.setFirst) SendMessageW(track, press.setFirst, 0, press.size);
    heard_.clear();
    ASSERT_TRUE(PressKey(dialog_, press.key));
    Pump();
    EXPECT_EQ(GetFocus(), track);  // the arrows stay with the trackbar
    EXPECT_EQ(Trackbar_View(track).position, press.position);
    const std::vector<uint16_t> expected = press.code == kNone
                                               ? std::vector<uint16_t>{TB_ENDTRACK}
                                               : std::vector<uint16_t>{press.code, TB_ENDTRACK};
    EXPECT_EQ(Codes(), expected);
    for (const Scroll& scroll : heard_) {
      EXPECT_EQ(scroll.message, WM_HSCROLL);
      EXPECT_EQ(scroll.from, track);
      EXPECT_EQ(scroll.position, 0);  // only the thumb's codes carry a position
      EXPECT_EQ(scroll.positionThen, press.position);
    }
  }
  EXPECT_EQ(SendMessageW(track, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  // A vertical trackbar: Down goes towards its maximum, as WM_VSCROLL.
  heard_.clear();
  SetFocus(item(kVertical));
  ASSERT_TRUE(PressKey(dialog_, VK_DOWN));
  Pump();
  EXPECT_EQ(Trackbar_View(item(kVertical)).position, 1);
  ASSERT_FALSE(heard_.empty());
  EXPECT_EQ(heard_.front().message, WM_VSCROLL);
  EXPECT_EQ(heard_.front().code, TB_LINEDOWN);
}

TEST_F(TrackbarTest, APressOnTheThumbDragsItWithThePointerHeldUntilTheRelease) {
  HWND track = item(kTrack);
  SendMessageW(track, TBM_SETRANGE, 1, static_cast<LPARAM>(MAKEWPARAM(0, 25)));
  SendMessageW(track, TBM_SETPOS, 1, 5);
  const int32_t at5 = ThumbCentre(track, 5), at18 = ThumbCentre(track, 18);
  ASSERT_GT(at18, at5);
  ASSERT_TRUE(PointerTo(Along(track, at5 + 2)));  // a little right of the centre line
  ASSERT_TRUE(MouseButton(true));
  Pump();
  EXPECT_EQ(GetCapture(), track);
  EXPECT_EQ(GetFocus(), track);
  EXPECT_TRUE(heard_.empty());  // a press on the thumb moves nothing yet
  // The pointer held: the thumb follows it even below the trackbar.
  ASSERT_TRUE(PointerTo(Along(track, (at5 + at18) / 2 + 2)));
  ASSERT_TRUE(PointerTo(Along(track, at18 + 2, 40)));
  ASSERT_TRUE(PointerTo(Along(track, at18 + 3, 40)));  // the same position: nothing heard
  EXPECT_EQ(Trackbar_View(track).position, 18);
  ASSERT_EQ(Codes(), (std::vector<uint16_t>{TB_THUMBTRACK, TB_THUMBTRACK}));
  EXPECT_GT(heard_[0].position, 5);
  EXPECT_LT(heard_[0].position, 18);
  EXPECT_EQ(heard_[0].position, heard_[0].positionThen);
  EXPECT_EQ(heard_[1].position, 18);
  heard_.clear();
  ASSERT_TRUE(MouseButton(false));
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_EQ(Codes(), (std::vector<uint16_t>{TB_THUMBPOSITION, TB_ENDTRACK}));
  EXPECT_EQ(heard_[0].position, 18);
  EXPECT_EQ(heard_[1].positionThen, 18);
  for (const Scroll& scroll : heard_) EXPECT_EQ(scroll.from, track);
  // Let go, the pointer moves the thumb no more.
  heard_.clear();
  ASSERT_TRUE(PointerTo(Along(track, at5)));
  EXPECT_EQ(Trackbar_View(track).position, 18);
  EXPECT_TRUE(heard_.empty());
  // Dragged past an end, the thumb stays at it.
  ASSERT_TRUE(PointerTo(Along(track, at18)));
  ASSERT_TRUE(MouseButton(true));
  Pump();
  ASSERT_TRUE(PointerTo(Along(track, GetClientRect(track).right + 50)));
  EXPECT_EQ(Trackbar_View(track).position, 25);
  ASSERT_TRUE(MouseButton(false));
  Pump();
  EXPECT_EQ(heard_.back().code, TB_ENDTRACK);
  EXPECT_EQ(heard_.back().positionThen, 25);
}

TEST_F(TrackbarTest, APressHeldOnTheChannelPagesTowardsThePointerUntilTheThumbReachesIt) {
  sys::TestClock clock;
  HWND track = item(kTrack);
  SendMessageW(track, TBM_SETPAGESIZE, 0, 10);
  const int32_t at45 = ThumbCentre(track, 45), at90 = ThumbCentre(track, 90);
  const auto position = [&] { return Trackbar_View(track).position; };
  ASSERT_TRUE(PointerTo(Along(track, at45)));
  ASSERT_TRUE(MouseButton(true));
  Pump();
  EXPECT_EQ(GetCapture(), track);
  EXPECT_EQ(GetFocus(), track);
  EXPECT_EQ(position(), 10);  // the press pages at once
  const struct {
    uint64_t advance;
    int position;
  } held[] = {
      {499, 10}, {1, 20},    // the first delay
      {99, 20},  {1, 30},    // then each repeat
      {100, 40}, {100, 50},  // the thumb passed the pointer: no further
      {100, 50}, {500, 50},
  };
  for (const auto& step : held) {
    clock.Advance(step.advance);
    Pump();
    EXPECT_EQ(position(), step.position) << "after " << step.advance << " ms more";
  }
  // Still held, the pointer moved on beyond the thumb: the paging goes on
  // until the thumb reaches it; back behind the thumb it pages no way.
  ASSERT_TRUE(PointerTo(Along(track, at90)));
  for (int i = 0; i < 6; ++i) {
    clock.Advance(100);
    Pump();
  }
  EXPECT_EQ(position(), 90);
  ASSERT_TRUE(PointerTo(Along(track, at45)));
  clock.Advance(100);
  Pump();
  EXPECT_EQ(position(), 90);
  EXPECT_EQ(Codes(), std::vector<uint16_t>(9, TB_PAGEDOWN));
  for (const Scroll& scroll : heard_) EXPECT_EQ(scroll.position, 0);
  heard_.clear();
  ASSERT_TRUE(MouseButton(false));
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Codes(), std::vector<uint16_t>{TB_ENDTRACK});
  // Let go, no more pages; a press left of the thumb pages back.
  clock.Advance(1000);
  Pump();
  ASSERT_TRUE(MouseButton(true));
  Pump();
  EXPECT_EQ(position(), 80);
  EXPECT_EQ(heard_.back().code, TB_PAGEUP);
  ASSERT_TRUE(MouseButton(false));
  Pump();
}

TEST_F(TrackbarTest, TheFocusedTrackbarWearsTheDottedRectangleOnceTheKeyboardIsUsed) {
  HWND track = item(kTrack);
  const gdi::Image unfocused = PaintWindowImage(track);
  ASSERT_TRUE(ClickAt(Along(track, GetClientRect(track).right - 2)));
  Pump();
  SendMessageW(track, TBM_SETPOS, 1, 0);  // the thumb back where it was
  ASSERT_EQ(GetFocus(), track);
  EXPECT_EQ(PaintWindowImage(track).pixels, unfocused.pixels);  // the pointer shows no mark
  ASSERT_TRUE(PressKey(dialog_, VK_TAB));
  Pump();
  ASSERT_EQ(GetFocus(), track);
  const gdi::Image marked = PaintWindowImage(track);
  ASSERT_EQ(marked.width, unfocused.width);
  ASSERT_EQ(marked.height, unfocused.height);
  // Every other pixel of the client area's edge inverted, nothing else.
  int differing = 0, dotted = 0;
  for (uint32_t y = 0; y < marked.height; ++y) {
    for (uint32_t x = 0; x < marked.width; ++x) {
      const bool edge = x == 0 || y == 0 || x + 1 == marked.width || y + 1 == marked.height;
      const bool dot = edge && (x + y) % 2 == 0;
      const COLORREF was = PixelAt(unfocused, x, y), is = PixelAt(marked, x, y);
      differing += was != is;
      if (dot) {
        ++dotted;
        EXPECT_EQ(is, was ^ 0xFFFFFF) << x << "," << y;
      } else {
        EXPECT_EQ(is, was) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(differing, dotted);
  SetFocus(dialog_);
  EXPECT_EQ(PaintWindowImage(track).pixels, unfocused.pixels);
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
    while (!done) Pump();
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
  const uint32_t row = painted.height / 2;
  for (uint32_t x = 0; x < painted.width; ++x) {
    if (PixelAt(painted, x, row) == highlight)
      (x < painted.width / 2 ? thumb_left : thumb_right) = true;
  }
  EXPECT_TRUE(thumb_left);
  EXPECT_FALSE(thumb_right);
}

}  // namespace
}  // namespace qvk::ui
