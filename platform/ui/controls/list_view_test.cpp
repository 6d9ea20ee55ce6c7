/*
 * Drives a list view through its typed calls, raw messages and simulated clicks, then checks what
 * it answers, paints and tells its parent. The fixture builds a fresh parent and list for each
 * test, and the parent's window procedure turns every WM_NOTIFY into a text line in the running
 * test's vector, reached through g_heard. Tests can thus compare both the content and the order of
 * notices with a plain list of strings. The geometry tests rest on a client area of 298 by 98
 * pixels and rows of 18. The last two tests borrow the same pair of windows for notification
 * reflection and for the link control.
 */
#include "platform/ui/controls/list_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/core/input.h"
#include "platform/ui/core/notify_reflect.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/controls/sys_link.h"

namespace qvk::ui {
namespace {

// What the parent heard: "code item" lines, and for a click the sub-item.
std::vector<std::string>* g_heard = nullptr;
// The row count read while LVN_DELETEALLITEMS is being handled, which shows whether the rows still
// exist at that moment; -1 until such a notice first comes.
int g_rows_when_emptied = -1;

// The static local makes the registration happen once per process, although SetUp calls this
// before every test.
void RegisterParentClass() {
  static const bool registered =
      RegisterClassW(u"ListParent", [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_NOTIFY && g_heard) {
          const auto* header = reinterpret_cast<const NMHDR*>(lp);
          std::string line = std::to_string(header->code);
          const bool clicked = header->code == NM_CLICK || header->code == NM_DBLCLK;
          // The sender's class is checked because a link also sends NM_CLICK. Only the list view's
          // notice is read as an NMITEMACTIVATE here, so a link's click stays a bare "-2".
          if (clicked && GetClassNameW(header->hwndFrom) == kListViewClass) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lp);
            line += " " + std::to_string(click->iItem) + " " + std::to_string(click->iSubItem);
          } else if (header->code == LVN_ITEMCHANGED || header->code == LVN_INSERTITEM) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lp);
            line += " " + std::to_string(change->iItem);
            if (header->code == LVN_ITEMCHANGED) {
              // States are written old>new as numbers: "0>3" is a row that gained LVIS_FOCUSED (1)
              // and LVIS_SELECTED (2) in one change.
              line +=
                  " " + std::to_string(change->uOldState) + ">" + std::to_string(change->uNewState);
            }
          } else if (header->code == LVN_DELETEALLITEMS) {
            g_rows_when_emptied = ListView_GetItemCount(header->hwndFrom);
          }
          g_heard->push_back(line);
        }
        return DefWindowProcW(w, m, wp, lp);
      });
  (void)registered;
}

class ListViewTest : public testing::Test {
 protected:
  // g_heard must be set before the windows exist, so that no notice is missed. WS_BORDER takes one
  // pixel on each side of the 300 by 100 list, which leaves the 298 by 98 client area.
  void SetUp() override {
    RegisterParentClass();
    g_heard = &heard_;
    parent_ = CreateWindowExW(0, u"ListParent", u"parent", WS_POPUP, 0, 0, 400, 300, nullptr, 0);
    list_ = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT,
                            10, 10, 300, 100, parent_, 1002);
    ASSERT_TRUE(list_);
  }
  void TearDown() override {
    // The windows go first, while heard_ can still take a late notice; only then is the pointer
    // cleared, so that it never outlives the fixture's vector.
    DestroyWindow(parent_);
    g_heard = nullptr;
  }
  // Adds the columns and rows, then forgets the insert notices, so that a test's expected list
  // starts with its own actions.
  void Fill(int columns, int rows, int width = 50) {
    for (int c = 0; c < columns; ++c)
      ListView_InsertColumn(list_, c, u"Header", width, LVCFMT_LEFT);
    for (int r = 0; r < rows; ++r) ListView_InsertItem(list_, r, u"row");
    heard_.clear();
  }
  std::vector<std::string> heard_;
  HWND parent_ = nullptr;
  HWND list_ = nullptr;
};

// The default font is 9 points, 12 pixels: rows of 18.
constexpr int32_t kListRow = 18;

// The header takes the first 18 pixels, so row 1 spans 36 to 54. Its bounds run across both
// columns, 50 + 80 = 130, while the label part ends with the first column at 50.
TEST_F(ListViewTest, ItemRectanglesFollowTheHeaderRowsAndColumns) {
  ListView_InsertColumn(list_, 0, u"Name", 50, LVCFMT_LEFT);
  ListView_InsertColumn(list_, 1, u"Value", 80, LVCFMT_LEFT);
  for (int r = 0; r < 3; ++r) ListView_InsertItem(list_, r, u"row");
  EXPECT_EQ(ListViewRowHeight(list_), kListRow);
  RECT rect;
  ASSERT_TRUE(ListView_GetItemRect(list_, 1, &rect, LVIR_BOUNDS));
  EXPECT_EQ(rect, (RECT{0, 2 * kListRow, 130, 3 * kListRow}));
  ASSERT_TRUE(ListView_GetItemRect(list_, 0, &rect, LVIR_LABEL));
  EXPECT_EQ(rect, (RECT{0, kListRow, 50, 2 * kListRow}));
  EXPECT_FALSE(ListView_GetItemRect(list_, 3, &rect, LVIR_BOUNDS));
  EXPECT_FALSE(ListView_GetItemRect(list_, -1, &rect, LVIR_BOUNDS));
  EXPECT_FALSE(ListView_GetItemRect(list_, 0, &rect, 1));  // the icon part: none here
  EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list_)), 2);
}

TEST_F(ListViewTest, ColumnWidthsAreReadSetAndSizedToTheirTexts) {
  ListView_InsertColumn(list_, 0, u"Header", 50, LVCFMT_LEFT);
  ListView_InsertItem(list_, 0, u"abc");
  ListView_InsertItem(list_, 1, u"设定");
  EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 50);
  // A column that does not exist reads as width 0, and setting one fails.
  EXPECT_EQ(ListView_GetColumnWidth(list_, 1), 0);
  EXPECT_TRUE(ListView_SetColumnWidth(list_, 0, 70));
  EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 70);
  EXPECT_FALSE(ListView_SetColumnWidth(list_, 3, 70));
  // Per character 6 pixels, 12 for the wide scripts, and 6 either side.
  EXPECT_EQ(ListViewTextWidth(list_, u"abc"), 30);
  EXPECT_EQ(ListViewTextWidth(list_, u"设定"), 36);
  ASSERT_TRUE(ListView_SetColumnWidth(list_, 0, LVSCW_AUTOSIZE));
  // The widest cell wins: two wide characters give 2 * 12 + 12 = 36, against 3 * 6 + 12 = 30 for
  // "abc". With the header counted, its six letters give 6 * 6 + 12 = 48.
  EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 36);
  ASSERT_TRUE(ListView_SetColumnWidth(list_, 0, LVSCW_AUTOSIZE_USEHEADER));
  EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 48);  // "Header" is the widest now
}

TEST_F(ListViewTest, TheParentHearsOfInsertsChangesAndEmptyingBeforeTheRowsGo) {
  ListView_InsertColumn(list_, 0, u"Name", 50, LVCFMT_LEFT);
  ListView_InsertItem(list_, 0, u"a");
  // Inserting at 0 again pushes "a" down to row 1, so both insert notices carry index 0 and the
  // selection below falls on "a".
  ListView_InsertItem(list_, 0, u"b");
  ListView_SetItemState(list_, 1, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list_, 1, LVIS_SELECTED, LVIS_SELECTED);  // no change: no notice
  ListView_DeleteAllItems(list_);
  ListView_DeleteAllItems(list_);  // already empty: nothing to tell
  const std::vector<std::string> expected = {"-102 0", "-102 0", "-101 1 0>2", "-104"};
  EXPECT_EQ(heard_, expected);
  EXPECT_EQ(g_rows_when_emptied, 2);
}

// Focus arrives first (-7), then focus and selection reach the row as one state change, and
// NM_CLICK (-2) comes last, so a click handler in the parent already finds the new selection.
TEST_F(ListViewTest, APersonsClickFocusesSelectsThenNotifiesWithTheCell) {
  Fill(2, 3);
  ListView_ClickCell(list_, 2, 1);
  const std::vector<std::string> expected = {"-7", "-101 2 0>3", "-2 2 1"};
  EXPECT_EQ(heard_, expected);
  EXPECT_EQ(GetFocus(), list_);
  heard_.clear();
  ListView_ClickCell(list_, 7, 1);  // below the rows: nothing selected
  // A click below the rows reports item -1 but keeps its sub-item. There is no second -7, since
  // the list already holds the focus.
  const std::vector<std::string> below = {"-101 2 3>0", "-2 -1 1"};
  EXPECT_EQ(heard_, below);
  heard_.clear();
  SetFocus(parent_);
  EXPECT_EQ(heard_, std::vector<std::string>{"-8"});
}

// Setting the mark returns the previous one. Deleting a row above the mark moves it up with its
// row (2 becomes 1); deleting the marked row itself clears it to -1, though other rows remain.
TEST_F(ListViewTest, TheSelectionMarkFollowsClicksAndGoesWithTheRows) {
  Fill(2, 4);
  EXPECT_EQ(ListView_GetSelectionMark(list_), -1);
  EXPECT_EQ(ListView_SetSelectionMark(list_, 0), -1);
  ListView_ClickCell(list_, 2, 0);
  EXPECT_EQ(ListView_GetSelectionMark(list_), 2);
  ListView_ClickCell(list_, 9, 0);  // below the rows: the mark stays
  EXPECT_EQ(ListView_GetSelectionMark(list_), 2);
  ListView_DeleteItem(list_, 0);
  EXPECT_EQ(ListView_GetSelectionMark(list_), 1);
  ListView_DeleteItem(list_, 1);
  EXPECT_EQ(ListView_GetSelectionMark(list_), -1);
  ListView_SetSelectionMark(list_, 0);
  ListView_DeleteAllItems(list_);
  EXPECT_EQ(ListView_GetSelectionMark(list_), -1);
}

// With no focused row the keys act as if row 0 had the focus: Down goes to 1, Up stays at 0, End
// goes to the last of four rows, 3.
TEST_F(ListViewTest, WithoutAFocusItemTheKeysMoveOnFromTheFirstRow) {
  struct Case {
    const char* name;
    WPARAM key;
    int selected;
  };
  Fill(1, 0);
  for (const Case& c : {Case{"down", VK_DOWN, 1}, Case{"up", VK_UP, 0}, Case{"end", VK_END, 3}}) {
    SCOPED_TRACE(c.name);
    // The rows are made anew for each key, because the key before left one of them focused; the
    // assertion below guards that starting point.
    ListView_DeleteAllItems(list_);
    for (int row = 0; row < 4; ++row) ListView_InsertItem(list_, row, u"row");
    ASSERT_EQ(ListView_GetNextItem(list_, -1, LVNI_FOCUSED), -1);
    SendMessageW(list_, WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_SELECTED), c.selected);
    EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_FOCUSED), c.selected);
  }
}

// The focus and state notices come once, from the click; the double click adds only NM_DBLCLK (-3)
// with the same cell.
TEST_F(ListViewTest, ADoubleClickIsAClickThenNmDblclkWithTheSameCell) {
  Fill(2, 3);
  ListView_DoubleClickCell(list_, 1, 1);
  const std::vector<std::string> expected = {"-7", "-101 1 0>3", "-2 1 1", "-3 1 1"};
  EXPECT_EQ(heard_, expected);
  EXPECT_EQ(ListView_GetSelectionMark(list_), 1);
}

TEST_F(ListViewTest, VerticalScrollingMovesRowsWithinTheirRange) {
  Fill(1, 10);
  // 98 client pixels: a header and four rows in view, so the top row goes to 6 at most.
  SendMessageW(list_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(ListView_GetTopIndex(list_), 1);
  RECT rect;
  ASSERT_TRUE(ListView_GetItemRect(list_, 1, &rect, LVIR_LABEL));
  // Row 1 now sits right below the header. Row 0 is one row higher, at 18 - 18 = 0, behind the
  // header; its rectangle is still given.
  EXPECT_EQ(rect.top, kListRow);
  ASSERT_TRUE(ListView_GetItemRect(list_, 0, &rect, LVIR_LABEL));
  EXPECT_EQ(rect.top, 0);
  SendMessageW(list_, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(ListView_GetTopIndex(list_), 6);
  // At either end a further request changes nothing: the page down here stays at 6, and the line
  // up after SB_TOP stays at 0.
  SendMessageW(list_, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(ListView_GetTopIndex(list_), 6);
  // The request goes in the low word and the wanted top row in the high word.
  SendMessageW(list_, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
  EXPECT_EQ(ListView_GetTopIndex(list_), 2);
  SendMessageW(list_, WM_VSCROLL, SB_TOP, 0);
  SendMessageW(list_, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(ListView_GetTopIndex(list_), 0);
}

TEST_F(ListViewTest, HorizontalScrollingShiftsTheColumnsByPixels) {
  Fill(2, 1, 200);
  SendMessageW(list_, WM_HSCROLL, SB_LINEDOWN, 0);
  RECT rect;
  ASSERT_TRUE(ListView_GetItemRect(list_, 0, &rect, LVIR_BOUNDS));
  EXPECT_EQ(rect.left, -16);
  SendMessageW(list_, WM_HSCROLL, SB_BOTTOM, 0);
  // The furthest scroll puts the columns' right end at the client area's right edge: 400 - 298 =
  // 102. The page up after it stops at 0 instead of going negative.
  EXPECT_EQ(ListViewScrollOf(list_).x, 400 - 298);
  SendMessageW(list_, WM_HSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(ListViewScrollOf(list_).x, 0);
}

// Columns wider than the list, scrolled or not, are cut at its edges: what
// lies beside the list stays the parent's.
TEST_F(ListViewTest, ColumnsPastTheListsEdgesAreClippedToIt) {
  Fill(4, 4, 120);  // 480 wide in a list of 300
  const auto pixel = [](const gdi::Image& image, int32_t x, int32_t y) {
    // Pixels are three bytes each in the order blue, green, red, and rows are RowBytes apart, so
    // the bytes are swapped round for RGB.
    const uint8_t* p = &image.pixels[static_cast<size_t>(y) * image.RowBytes() + 3 * size_t(x)];
    return RGB(p[2], p[1], p[0]);
  };
  // The ground colour is sampled right of and below the list, where only the parent paints.
  const COLORREF ground = pixel(PaintWindowImage(parent_), 350, 200);
  // Both ends are tried because the columns overhang the right edge when unscrolled and the left
  // edge when scrolled fully.
  for (int scroll : {SB_TOP, SB_BOTTOM}) {
    SendMessageW(list_, WM_HSCROLL, static_cast<WPARAM>(scroll), 0);
    const gdi::Image image = PaintWindowImage(parent_);
    int painted_beside = 0;  // the list spans x 10 to 310, y 10 to 110
    for (int32_t y = 10; y < 110; ++y) {
      for (int32_t x = 0; x < 400; ++x) {
        if ((x < 10 || x >= 310) && pixel(image, x, y) != ground) ++painted_beside;
      }
    }
    EXPECT_EQ(painted_beside, 0) << scroll;
  }
}

// Columns wider than the list and rows beyond it bring scroll bars, shown
// and taking a person's clicks: an arrow scrolls a line, the track a page.
TEST_F(ListViewTest, ScrollBarsShowWhatLiesBeyondAndTakeClicks) {
  ListViewBars bars = ListViewScrollBars(list_);
  EXPECT_FALSE(bars.horizontal);
  EXPECT_FALSE(bars.vertical);
  Fill(3, 10, 120);  // 360 wide in 298, ten rows where four fit
  bars = ListViewScrollBars(list_);
  ASSERT_TRUE(bars.horizontal);
  ASSERT_TRUE(bars.vertical);
  // The client area is 298 x 98 inside the border, at 11, 11 on the parent.
  const auto click = [&](int32_t x, int32_t y) {
    // The position is packed as a mouse message carries it, x in the low word and y in the high
    // word, in the list's client coordinates.
    SendMessageW(
        list_, WM_LBUTTONDOWN, MK_LBUTTON,
        static_cast<LPARAM>(MAKEWPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y))));
  };
  // These lines run through the middle of each bar. Each bar stops short of the corner where they
  // meet, so the right and down arrows lie one bar size further in.
  const int32_t bar_y = 98 - kScrollBarSize / 2, bar_x = 298 - kScrollBarSize / 2;
  click(298 - kScrollBarSize - kScrollBarSize / 2, bar_y);  // the right arrow
  EXPECT_EQ(ListViewScrollOf(list_).x, 16);
  click(kScrollBarSize / 2, bar_y);  // the left arrow
  EXPECT_EQ(ListViewScrollOf(list_).x, 0);
  click(bar_x, 98 - kScrollBarSize - kScrollBarSize / 2);  // the down arrow
  EXPECT_EQ(ListView_GetTopIndex(list_), 1);
  // Below the thumb on the vertical track: a page of the three rows in view.
  bars = ListViewScrollBars(list_);
  // The thumb is read again because the scrolling moved it. The horizontal bar leaves 98 - 17 - 18
  // = 63 pixels for rows, three whole ones, so a page goes from row 1 to row 4.
  click(bar_x, bars.verticalThumb.bottom + 1);
  EXPECT_EQ(ListView_GetTopIndex(list_), 4);
  EXPECT_TRUE(heard_.empty());  // no row was clicked

  // The picture shows both bars: their arrows' faces along the edges.
  const gdi::Image image = PaintWindowImage(parent_);
  const auto pixel = [&](int32_t x, int32_t y) {
    const uint8_t* p = &image.pixels[static_cast<size_t>(y) * image.RowBytes() + 3 * size_t(x)];
    return RGB(p[2], p[1], p[0]);
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(pixel(11 + 2, 11 + 98 - 2), face);                       // the left arrow's box
  EXPECT_EQ(pixel(11 + 298 - 2, 11 + 2), face);                      // the up arrow's box
  EXPECT_EQ(pixel(11 + 298 - 2, 11 + 98 - 2), face);                 // the corner
  EXPECT_NE(pixel(11 + 150, 11 + 98 - 2), ListView_BkColor(list_));  // the track
}

TEST_F(ListViewTest, ANotificationIsReflectedToTheChildThatSentIt) {
  bool reflected = false;
  // The replacement procedure returns 0, so the 42 checked below can only have come through the
  // ReflectedNotify record passed in wParam.
  SetWindowProc(list_, [&, base = WindowProc()](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m == WM_REFLECT_NOTIFY) {
      auto* answer = reinterpret_cast<ReflectedNotify*>(wp);
      answer->handled = true;
      answer->result = 42;
      reflected = true;
    }
    return 0;
  });
  NMHDR header{list_, 1002, NM_CLICK};
  LRESULT result = 0;
  EXPECT_TRUE(ReflectNotify(parent_, reinterpret_cast<LPARAM>(&header), &result));
  EXPECT_TRUE(reflected);
  EXPECT_EQ(result, 42);
  NMHDR stranger{parent_, 0, NM_CLICK};  // not a child of the parent
  EXPECT_FALSE(ReflectNotify(parent_, reinterpret_cast<LPARAM>(&stranger), &result));
}

TEST_F(ListViewTest, ALinkShowsItsTextWithoutTagsAndAClickTellsTheParent) {
  // Only complete link tags are taken out: other tags such as <b> and an unclosed "<a" stay as
  // text.
  EXPECT_EQ(SysLinkVisibleText(u"<a>Change Password</a>"), u"Change Password");
  EXPECT_EQ(SysLinkVisibleText(u"See <a href=\"x\">here</a> or <b>"), u"See here or <b>");
  EXPECT_EQ(SysLinkVisibleText(u"<a"), u"<a");
  HWND link = CreateWindowExW(0, kSysLinkClass, u"<a>Change Password</a>", WS_CHILD | WS_VISIBLE, 0,
                              0, 100, 20, parent_, 1022);
  ASSERT_TRUE(link);
  EXPECT_TRUE(SysLink_Click(link));
  EXPECT_EQ(heard_, std::vector<std::string>{"-2"});
  SendMessageW(link, WM_LBUTTONUP, 0, 0);  // the mouse button let go over it
  EXPECT_EQ(heard_, (std::vector<std::string>{"-2", "-2"}));
  // Without a link in its text the control neither reports a click nor notifies on button up, so
  // the count stays at two. A window of another class is refused as well.
  SetWindowTextW(link, u"no link here");
  EXPECT_FALSE(SysLink_Click(link));
  EXPECT_FALSE(SysLink_Click(list_));
  SendMessageW(link, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(heard_.size(), 2u);
}

}  // namespace
}  // namespace qvk::ui
