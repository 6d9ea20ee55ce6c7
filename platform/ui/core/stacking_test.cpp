#include "platform/ui/core/stacking.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/dc.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"

namespace qvk::ui {
namespace {

// Each window of the class fills its client area with the colour of its id.
constexpr COLORREF kColours[] = {RGB(0, 0, 0), RGB(200, 30, 40), RGB(30, 160, 60),
                                 RGB(40, 60, 210)};
constexpr int kLower = 1, kUpper = 2, kLowersChild = 3;  // ids, the lower made first

LRESULT FillingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  HBRUSH brush = CreateSolidBrush(kColours[GetDlgCtrlID(window)]);
  const RECT client = GetClientRect(window);
  gdi::FillRect(dc, &client, brush);
  DeleteObject(brush);
  EndPaint(window, &paint);
  return 0;
}

COLORREF PixelOf(const gdi::Image& image, POINT at) {
  const uint8_t* p = &image.pixels[image.RowBytes() * size_t(at.y) + 3 * size_t(at.x)];
  return RGB(p[2], p[1], p[0]);
}

// Two overlapping siblings, the lower one with a child of its own over the
// overlap: a person sees one of them at the point where all three lie.
class StackingTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterClassW(u"StackingFill", FillingProc);
    top_ = CreateWindowExW(0, kStaticClass, u"", WS_POPUP | WS_VISIBLE, kTopLeft.x, kTopLeft.y, 80,
                           60, nullptr, 0);
    lower_ = Make(top_, 10, 10, kLower);
    lowers_child_ = Make(lower_, 10, 10, kLowersChild);
    upper_ = Make(top_, 30, 20, kUpper);
    ASSERT_TRUE(top_ && lower_ && lowers_child_ && upper_);
  }
  void TearDown() override { DestroyWindow(top_); }
  static HWND Make(HWND parent, int32_t x, int32_t y, int id) {
    return CreateWindowExW(0, u"StackingFill", u"", WS_CHILD | WS_VISIBLE, x, y, 40, 30, parent,
                           id);
  }
  HWND window(int id) const {
    return id == kLower ? lower_ : id == kUpper ? upper_ : id == kLowersChild ? lowers_child_ : top_;
  }

  static constexpr POINT kTopLeft = {400, 300};
  static constexpr POINT kOverlap = {35, 25};  // in the top window: in all three
  HWND top_ = nullptr, lower_ = nullptr, lowers_child_ = nullptr, upper_ = nullptr;
};

TEST_F(StackingTest, TheWindowPaintedOnTopAtAPointIsTheOneThePointerReachesThere) {
  constexpr uint32_t kKeepPlace = SWP_NOMOVE | SWP_NOSIZE;
  const struct {
    const char* step;
    int moved;  // 0: none
    HWND insertAfter;
    uint32_t flags;
    int onTop;  // the id a person sees, and clicks, at the overlap
  } cases[] = {
      {"as made: the last made on top", 0, HWND_TOP, 0, kUpper},
      {"the lower one to the top, its child with it", kLower, HWND_TOP, kKeepPlace, kLowersChild},
      {"to the bottom again", kLower, HWND_BOTTOM, kKeepPlace, kUpper},
      {"the upper one to the bottom", kUpper, HWND_BOTTOM, kKeepPlace, kLowersChild},
      {"an order kept", kUpper, HWND_TOP, kKeepPlace | SWP_NOZORDER, kLowersChild},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    if (c.moved) SetWindowPos(window(c.moved), c.insertAfter, 0, 0, 0, 0, c.flags);
    EXPECT_EQ(PixelOf(PaintWindowImage(top_), kOverlap), kColours[c.onTop]);
    EXPECT_EQ(WindowFromPoint({kTopLeft.x + kOverlap.x, kTopLeft.y + kOverlap.y}), window(c.onTop));
  }
}

TEST_F(StackingTest, ChildrenStackFromTheBottomUpEachOneUnderItsOwnChildren) {
  auto ids = [&] {
    std::vector<int> stacked;
    for (const StackedWindow& s : StackingOrder(top_)) stacked.push_back(GetDlgCtrlID(s.window));
    return stacked;
  };
  EXPECT_EQ(ids(), (std::vector<int>{kLower, kLowersChild, kUpper}));
  SetWindowPos(lower_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ids(), (std::vector<int>{kUpper, kLower, kLowersChild}));
  ShowWindow(upper_, SW_HIDE);  // only what is seen
  EXPECT_EQ(ids(), (std::vector<int>{kLower, kLowersChild}));
}

}  // namespace
}  // namespace qvk::ui
